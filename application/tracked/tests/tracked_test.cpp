/*
 * Checks the stamps that let holders of tracked values notice a change: the counter they come
 * from, the rules by which a value draws or keeps one, and the defaults of a settings group built
 * from such values. The counter is shared by the whole process, so apart from the death test the
 * checks compare stamps with each other and expect no fixed numbers.
 */
#include "application/tracked/camera_control_settings.hpp"
#include "application/tracked/change_stamp.hpp"
#include "application/tracked/tracked.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace application::tracked {
namespace {

// A fresh process draws 0 first. The death-test child re-executes the binary,
// so no earlier test has drawn stamps in it.
TEST(ChangeStampDeathTest, FirstStampOfAProcessIsZero) {
  // A child that was merely forked would inherit the counter together with the stamps drawn before
  // it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The operands of && run left to right, so the draws must give 0 and then 1; the exit code
  // carries the verdict back to the parent.
  EXPECT_EXIT(std::exit(ChangeStamp::next() == 0 && ChangeStamp::next() == 1 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST(ChangeStamp, ConcurrentDrawsAreAllDistinct) {
  constexpr int kThreads = 4, kPerThread = 10000;
  // Each thread appends to its own inner vector, and the outer one is sized beforehand, so no lock
  // is needed.
  std::vector<std::vector<std::uint64_t>> drawn(kThreads);
  {
    // The jthreads join when this block closes, so every draw is finished before the results are
    // read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&drawn, t] {
        for (int i = 0; i < kPerThread; ++i) drawn[t].push_back(ChangeStamp::next());
      });
  }
  std::set<std::uint64_t> all;
  for (const auto& d : drawn) all.insert(d.begin(), d.end());
  // 4 threads with 10000 draws each must leave 40000 entries in the set; a stamp drawn twice would
  // make it smaller.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(Tracked, StampRules) {
  Tracked<std::string> a(std::string("x"));
  const std::uint64_t made = a.stamp();

  Tracked<std::string> copy(a);
  EXPECT_NE(copy.stamp(), made) << "a copy draws a fresh stamp";
  EXPECT_EQ(copy.get(), "x");
  EXPECT_EQ(copy, a) << "equality ignores stamps";

  Tracked<std::string> assigned(std::string("y"));
  const std::uint64_t before_assign = assigned.stamp();
  assigned = a;
  EXPECT_NE(assigned.stamp(), before_assign);
  EXPECT_NE(assigned.stamp(), made);
  EXPECT_EQ(*assigned, "x");

  Tracked<std::string> moved(std::move(copy));
  const std::uint64_t copy_stamp = moved.stamp();
  EXPECT_EQ(moved.get(), "x");
  Tracked<std::string> target(std::string("z"));
  // The target drew a stamp of its own when made; the move assignment replaces it with the
  // source's.
  target = std::move(moved);
  EXPECT_EQ(target.stamp(), copy_stamp) << "moving keeps the stamp";

  a.set("changed");
  EXPECT_GT(a.stamp(), made) << "set draws a newer stamp";
  const std::uint64_t after_set = a.stamp();
  a.overwrite("edited");
  EXPECT_EQ(a.stamp(), after_set) << "overwrite keeps the stamp";
  EXPECT_EQ(a.get(), "edited");
  // Edits through the returned reference, which draws nothing, so holders comparing stamps do not
  // see this change.
  a.value_mut() += "!";
  EXPECT_EQ(a.stamp(), after_set);
  EXPECT_EQ(a.get(), "edited!");
}

// Lists the stamps in declaration order, so that neighbours in the vector can be compared.
std::vector<std::uint64_t> stamps_of(const CameraControlSettings& s) {
  return {s.keymap_preset.stamp(), s.movement.stamp(),      s.rotation_speed.stamp(),
          s.pointer_inertia.stamp(), s.touch_inertia.stamp(), s.use_touch_input.stamp()};
}

TEST(CameraControlSettings, DefaultsAndStampOrder) {
  const auto first = CameraControlSettings::make_default();
  EXPECT_EQ(first.keymap_preset.get(), KeymapPreset::Default);
  EXPECT_EQ(first.movement.get(), CameraMovement::Trackball);
  EXPECT_EQ(first.rotation_speed.get(), 0.5f);
  EXPECT_FALSE(first.pointer_inertia.get());
  EXPECT_TRUE(first.touch_inertia.get());
  EXPECT_TRUE(first.use_touch_input.get());

  const auto second = CameraControlSettings::make_default();
  EXPECT_EQ(first, second);
  const auto a = stamps_of(first), b = stamps_of(second);
  // Drawn in field order, one after another: strictly increasing.
  for (std::size_t i = 1; i < a.size(); ++i) {
    EXPECT_LT(a[i - 1], a[i]);
    EXPECT_LT(b[i - 1], b[i]);
  }
  // Merging both groups also catches a stamp shared between them, which the order checks would
  // miss.
  std::set<std::uint64_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 12u) << "six stamps each, none shared";
}

}  // namespace
}  // namespace application::tracked
