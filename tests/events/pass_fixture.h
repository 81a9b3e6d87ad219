// Runs a list pass on lists written as text and gives its result as text: the
// list it wrote, or the console text of the error that ended the run. A pass
// that writes a target must leave its source alone and must not write past
// the target's capacity.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/dump.h"
#include "events/passes.h"

namespace peltrix::test {

inline bool is_junk(const Event& e) {
  return e.time == kJunk.time && e.kind == kJunk.kind && e.param == kJunk.param && e.value == kJunk.value;
}

// `pass(src, target, capacity)`.
template <class Pass>
std::string run_into(const std::string& src_text, int capacity, Pass pass) {
  std::vector<Event> src = parse_list(src_text);
  const std::string before = dump(src.data());
  std::vector<Event> target = junk_list(static_cast<size_t>(capacity));
  const std::string err = error_of([&] { pass(src.data(), target.data(), capacity); });
  EXPECT_EQ(dump(src.data()), before) << "the source list changed";
  EXPECT_TRUE(is_junk(target[static_cast<size_t>(capacity)])) << "written past the capacity";
  return err.empty() ? dump(target.data()) : err;
}

// `pass(list)`, in place.
template <class Pass>
std::string run_in_place(const std::string& text, Pass pass) {
  std::vector<Event> list = parse_list(text);
  const std::string err = error_of([&] { pass(list.data()); });
  return err.empty() ? dump(list.data()) : err;
}

inline const std::string& too_many() {
  static const std::string text = error_text(Msg::kTooMany);
  return text;
}

}  // namespace peltrix::test
