#pragma once

#include <cstdint>
#include <optional>

#include "cues.h"
#include "output.h"
#include "track.h"

namespace Dorvel {

// Writes blocks as they come, and opens and closes clusters around them.
//
// libmatroska's own cluster keeps a copy of every frame, in several heap objects each, until it is complete. Here a
// payload goes from the caller straight to the output, and the cluster's size is filled in afterwards.
class CClusterWriter {
 public:
  CClusterWriter(COutput& output, CCues& cues) : output_(output), cues_(cues) {}

  void Write(const Block& block);
  void CloseCluster();

 private:
  struct Cluster {
    int64_t time;
    uint64_t position;
    uint64_t contentStart;
  };

  bool Fits(const Cluster& cluster, const Block& block, bool isCued) const;
  Cluster OpenCluster(int64_t time);

  COutput& output_;
  CCues& cues_;
  std::optional<Cluster> cluster_;
};

}  // namespace Dorvel
