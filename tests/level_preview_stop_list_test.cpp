// The list a stop acts on: what it removes and puts back at each point of a run, in fixed buffers.
#include "base/pending_files_stops.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace base::file_system {
namespace {

using List = StopList<char, 16>;

// What a stop does with `list`, one line an action, in the order done.
std::vector<std::string> Stop(List& list) {
  std::vector<std::string> done;
  list.Act([&](const char* name) { done.push_back("remove " + std::string(name)); },
           [&](const char* name, const char* to) {
             done.push_back("put back " + std::string(name) + " as " + to);
           });
  return done;
}

using Actions = std::vector<std::string>;

// The list is large: one of its own on the heap for each case.
std::unique_ptr<List> NewList() { return std::make_unique<List>(); }

// A pair of pictures, a.png replaced first, at each point of the run.
TEST(level_preview_stop_list_test, a_stop_undoes_every_rename_up_to_the_last) {
  const struct {
    std::string label;
    std::size_t steps;  // how many steps of the run are done when the stop comes
    Actions done;
  } cases[] = {
      {"nothing listed yet", 0, {}},
      {"the temporary files made", 2, {"remove a.tmp", "remove b.tmp"}},
      {"a.png kept", 3, {"remove a.tmp", "remove b.tmp", "remove a.old"}},
      {"a.png replaced", 4, {"put back a.old as a.png", "remove b.tmp"}},
      // The last rename: both pictures stand, the kept name of the first is only removed.
      {"b.svg replaced", 5, {"remove a.old"}},
      {"a.old removed", 6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto list = NewList();
    const std::vector<std::function<void()>> steps = {
        [&] { ASSERT_TRUE(list->Add("a.tmp")); },
        [&] { ASSERT_TRUE(list->Add("b.tmp")); },
        [&] { ASSERT_TRUE(list->Add("a.old")); },
        [&] {
          list->Drop("a.tmp");
          ASSERT_TRUE(list->PutBackAs("a.old", "a.png"));
        },
        [&] {
          list->Drop("b.tmp");
          list->Commit();
        },
        [&] { list->Drop("a.old"); },
    };
    for (std::size_t step = 0; step < c.steps; ++step) steps[step]();
    EXPECT_EQ(Stop(*list), c.done);
    EXPECT_EQ(Stop(*list), Actions{}) << "a second stop finds the list empty";
  }
}

// Commit is done once a run, but a second one changes nothing: the old file that was to be put
// back is still removed, a new target still stays.
TEST(level_preview_stop_list_test, a_second_commit_changes_nothing) {
  const auto list = NewList();
  ASSERT_TRUE(list->Add("a.old"));
  ASSERT_TRUE(list->PutBackAs("a.old", "a.png"));
  ASSERT_TRUE(list->Add("b.svg", true));
  list->Commit();
  list->Commit();
  EXPECT_EQ(Stop(*list), (Actions{"remove a.old"}));

  // Names of one letter, and a slot used again: each entry read for what it holds now.
  ASSERT_TRUE(list->Add("k"));
  ASSERT_TRUE(list->PutBackAs("k", "t"));
  ASSERT_TRUE(list->Add("new", true));
  list->Commit();
  EXPECT_EQ(Stop(*list), (Actions{"remove k"}));
  ASSERT_TRUE(list->Add("kept.old"));
  ASSERT_TRUE(list->PutBackAs("kept.old", "target.png"));
  EXPECT_EQ(Stop(*list), (Actions{"put back kept.old as target.png"}));
  ASSERT_TRUE(list->Add("n", true));  // the slot that held target.png
  list->Commit();
  EXPECT_EQ(Stop(*list), Actions{});
}

// A target that was new is removed again by a stop until the last rename, then it stays.
TEST(level_preview_stop_list_test, a_new_target_is_removed_again_until_the_last_rename) {
  const auto list = NewList();
  ASSERT_TRUE(list->Add("a.tmp"));
  ASSERT_TRUE(list->Add("b.tmp"));
  list->Drop("a.tmp");
  ASSERT_TRUE(list->Add("a.png", true));
  const auto before = NewList();
  *before = *list;
  EXPECT_EQ(Stop(*before), (Actions{"remove a.png", "remove b.tmp"}));  // in slot order
  list->Drop("b.tmp");
  list->Commit();
  EXPECT_EQ(Stop(*list), Actions{});
}

// A name dropped is left alone, and only that name: a backup taken off the list stays, the other
// pending names are still removed.
TEST(level_preview_stop_list_test, a_dropped_name_alone_is_left) {
  const auto list = NewList();
  ASSERT_TRUE(list->Add("x.tmp"));
  ASSERT_TRUE(list->Add("x.bak"));
  ASSERT_TRUE(list->Add("y.tmp"));
  list->Drop("x.bak");
  list->Drop("no such name");
  EXPECT_FALSE(list->PutBackAs("x.bak", "x.json")) << "x.bak is no longer listed";
  EXPECT_EQ(Stop(*list), (Actions{"remove x.tmp", "remove y.tmp"}));
}

// Names that do not fit are refused, never cut: one as long as the buffer, a ninth name.
TEST(level_preview_stop_list_test, a_name_that_does_not_fit_is_refused) {
  const auto list = NewList();
  EXPECT_FALSE(list->Add(std::string(16, 'n')));
  EXPECT_TRUE(list->Add(std::string(15, 'n')));
  EXPECT_FALSE(list->PutBackAs(std::string(15, 'n'), std::string(16, 't')));
  for (int slot = 1; slot < 8; ++slot) EXPECT_TRUE(list->Add("slot" + std::to_string(slot)));
  EXPECT_FALSE(list->Add("ninth"));
  list->Drop("slot3");
  EXPECT_TRUE(list->Add("ninth"));
  const Actions done = Stop(*list);
  EXPECT_EQ(done.size(), 8u);
  EXPECT_EQ(done.front(), "remove " + std::string(15, 'n'));
  EXPECT_EQ(done[3], "remove ninth");
}

}  // namespace
}  // namespace base::file_system
