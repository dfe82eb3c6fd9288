#pragma once
// The catalog: every action and component type by class name, and the keys the input timeline
// of a scene file understands beyond the built-in ones.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/reflect.hpp"

namespace swkit {

/// A timeline key: turns the key's JSON at one frame into the work to do at that frame.
struct TimelineKey {
  std::string name;
  std::string help;
  std::function<std::function<void(Engine&)>(const Json&, LoadContext&)> parse;
};

class Catalog : public TypeRegistry {
public:
  Catalog();
  std::vector<TimelineKey> timelineKeys;
  const TimelineKey* findTimelineKey(std::string_view name) const;
};

}  // namespace swkit
