#pragma once

#include <map>
#include <memory>
#include <pugixml.hpp>

#include "kavrin/profile.h"

namespace Host {

// The element's attribute, which is made if it is absent.
pugi::xml_attribute AttributeOf(pugi::xml_node element, const char* name);

// An element of a pugixml document. It owns the objects that stand for its children.
class XmlNode final : public Quenta::ITixmlNode {
 public:
  explicit XmlNode(pugi::xml_node element, XmlNode* parent = nullptr) : element_(element), parent_(parent) {}

  void KAVRIN_CALL SetAttributeText(const char* name, const char* value) override;
  void KAVRIN_CALL SetAttributeInt(const char* name, int32_t value) override;
  void KAVRIN_CALL SetAttributeDouble(const char* name, double value) override;
  const char* KAVRIN_CALL GetAttributeText(const char* name) override;
  // An absent number reads as 0.
  int32_t KAVRIN_CALL GetAttributeInt(const char* name) override;
  double KAVRIN_CALL GetAttributeDouble(const char* name) override;
  const char* KAVRIN_CALL GetName() override;
  ITixmlNode* KAVRIN_CALL FirstChild() override;
  ITixmlNode* KAVRIN_CALL NextSibling() override;
  // The new child goes before `reference`.
  ITixmlNode* KAVRIN_CALL InsertChild(ITixmlNode* reference, const char* name) override;
  void KAVRIN_CALL RemoveChild(ITixmlNode* child) override;

 private:
  // The first child element at or after `node`, or null.
  XmlNode* ChildFrom(pugi::xml_node node);

  pugi::xml_node element_;
  XmlNode* parent_;
  std::map<pugi::xml_node, std::unique_ptr<XmlNode>> children_;
};

}  // namespace Host
