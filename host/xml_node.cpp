/*
 * Reads and writes attributes straight in the pugixml document, and walks and edits child elements
 * through wrapper objects. Each wrapper keeps those of its children in a map keyed by node, so
 * reaching an element twice gives the same object, until RemoveChild or the end of the parent
 * wrapper destroys it.
 */
#include "host/xml_node.h"

#include <string>

namespace Host {

using Quenta::ITixmlNode;

pugi::xml_attribute AttributeOf(pugi::xml_node element, const char* name) {
  const pugi::xml_attribute attribute = element.attribute(name);
  return attribute.empty() ? element.append_attribute(name) : attribute;
}

void XmlNode::SetAttributeText(const char* name, const char* value) {
  // The value may be the very text that it replaces.
  const std::string copy = value != nullptr ? value : "";
  AttributeOf(element_, name) = copy.c_str();
}

void XmlNode::SetAttributeInt(const char* name, int32_t value) { AttributeOf(element_, name) = value; }

void XmlNode::SetAttributeDouble(const char* name, double value) { AttributeOf(element_, name) = value; }

// The null default tells an absent attribute from an empty one.
const char* XmlNode::GetAttributeText(const char* name) { return element_.attribute(name).as_string(nullptr); }

int32_t XmlNode::GetAttributeInt(const char* name) { return element_.attribute(name).as_int(); }

double XmlNode::GetAttributeDouble(const char* name) { return element_.attribute(name).as_double(); }

const char* XmlNode::GetName() { return element_.name(); }

ITixmlNode* XmlNode::FirstChild() { return ChildFrom(element_.first_child()); }

ITixmlNode* XmlNode::NextSibling() {
  // Siblings are wrapped by the parent, which owns them; a wrapper made without a parent has none
  // to offer.
  return parent_ != nullptr ? parent_->ChildFrom(element_.next_sibling()) : nullptr;
}

ITixmlNode* XmlNode::InsertChild(ITixmlNode* reference, const char* name) {
  if (reference == nullptr) return ChildFrom(element_.append_child(name));
  return ChildFrom(element_.insert_child_before(name, static_cast<XmlNode*>(reference)->element_));
}

void XmlNode::RemoveChild(ITixmlNode* child) {
  if (child == nullptr) return;
  // Copied out first, because the erase destroys the wrapper that `child` points to.
  const pugi::xml_node element = static_cast<XmlNode*>(child)->element_;
  children_.erase(element);
  element_.remove_child(element);
}

XmlNode* XmlNode::ChildFrom(pugi::xml_node node) {
  while (!node.empty() && node.type() != pugi::node_element) node = node.next_sibling();
  if (node.empty()) return nullptr;
  // On a first visit the map adds an empty pointer, which the next line fills.
  std::unique_ptr<XmlNode>& child = children_[node];
  if (!child) child = std::make_unique<XmlNode>(node, this);
  return child.get();
}

}  // namespace Host
