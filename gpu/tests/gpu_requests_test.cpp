/*
 * Checks the write-once cell of GPU requests and the screen-size values. A store cannot be undone
 * within a process, so tests of the cell do their steps in a child and judge it by how it ends.
 * The other tests call functions that depend on no stored state and run in the test process
 * itself.
 */
#include "gpu/main_gpu_features.hpp"
#include "gpu/screen_uniform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace gpu {
namespace {

// Every test that touches the write-once cell runs in a fresh child process
// (the threadsafe style re-executes the binary), so the cell starts empty.
class MainGpuFeaturesDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MainGpuFeaturesDeathTest, SecondInitStops) {
  EXPECT_DEATH(
      {
        MainGpuFeatures::init(MainGpuFeatures::quoda_requests());
        MainGpuFeatures::init(MainGpuFeatures::quoda_requests());
      },
      "^GPU Features already initialized\n");
}

// Each failed check leaves the child with its own exit code, 1 to 5, which tells the broken step
// apart; passing needs the abort inside init. The first get has already stored the defaults, so
// set must fail and a second get must return the same address.
TEST_F(MainGpuFeaturesDeathTest, GetWithoutStoreGivesDefaultsAndLocksTheCell) {
  EXPECT_EXIT(
      {
        const MainGpuFeatures& got = MainGpuFeatures::get();
        if (!got.required_features.is_empty() || !got.requested_features.is_empty()) std::exit(1);
        if (got.requested_limits.max_texture_dimension_2d != 8192 ||
            got.requested_limits.max_buffer_size != 268435456u ||
            got.requested_limits.max_storage_buffer_binding_size != 134217728u ||
            got.requested_limits.max_uniform_buffer_binding_size != 65536u ||
            got.requested_limits.max_compute_workgroups_per_dimension != 65535u ||
            got.requested_limits.max_non_sampler_bindings != 1000000u ||
            got.requested_limits.max_push_constant_size != 0u)
          std::exit(2);
        if (MainGpuFeatures::set(MainGpuFeatures::quoda_requests())) std::exit(3);
        if (&MainGpuFeatures::get() != &got) std::exit(4);
        MainGpuFeatures::init(MainGpuFeatures::quoda_requests());  // stops
        std::exit(5);
      },
      ::testing::KilledBySignal(SIGABRT), "^GPU Features already initialized\n");
}

// The two records differ in requested_features, so the test notices if the refused set hands back
// the stored record instead of its own argument, or if it overwrites the cell.
TEST_F(MainGpuFeaturesDeathTest, StoredRecordIsReturned) {
  EXPECT_EXIT(
      {
        auto record = MainGpuFeatures::quoda_requests();
        if (!MainGpuFeatures::set(record)) std::exit(1);
        auto second = MainGpuFeatures::default_record();
        auto back = MainGpuFeatures::set(second);
        if (back || !(back.error() == second)) std::exit(2);
        std::exit(MainGpuFeatures::get() == record ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MainGpuFeatures, ApplicationRequests) {
  const auto r = MainGpuFeatures::quoda_requests();
  EXPECT_TRUE(r.required_features.is_empty());
  EXPECT_EQ(r.requested_features, gfx::Features(gfx::Feature::Float32Filterable));
  EXPECT_EQ(r.requested_limits, MainGpuFeatures::default_record().requested_limits);
  const std::string text = r.debug_string();
  // A search limited to position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(text.rfind("MainGpuFeatures { requested_limits: Limits { ", 0), 0u) << text;
  const auto limits_at = text.find("requested_limits");
  const auto required_at = text.find("required_features: ");
  const auto requested_at = text.find("requested_features: float32-filterable }");
  EXPECT_LT(limits_at, required_at);
  EXPECT_LT(required_at, requested_at);
  // npos is the largest size value, so the order checks above fail when one of the first two parts
  // is missing but would pass without the last one. This line covers that case.
  EXPECT_NE(requested_at, std::string::npos) << text;
  EXPECT_NE(text.find("maxTextureDimension2D: 8192"), std::string::npos) << text;
}

TEST(ScreenUniform, Table) {
  struct Row {
    std::uint32_t w, h;
    std::array<float, 12> expected;
  };
  // Exact comparison works here: the first row repeats the same single-precision divisions, and
  // the other sizes are powers of two with exact reciprocals.
  const Row rows[] = {
      {1920, 1080, {1920.0f, 1080.0f, 1.0f / 1920.0f, 1.0f / 1080.0f, 1920.0f, 1080.0f,
                    1.0f / 1920.0f, 1.0f / 1080.0f, 0, 0, 0, 0}},
      {1, 2, {1.0f, 2.0f, 1.0f, 0.5f, 1.0f, 2.0f, 1.0f, 0.5f, 0, 0, 0, 0}},
      {4, 8, {4.0f, 8.0f, 0.25f, 0.125f, 4.0f, 8.0f, 0.25f, 0.125f, 0, 0, 0, 0}},
  };
  for (const auto& r : rows) EXPECT_EQ(make_screen_uniform(r.w, r.h), r.expected) << r.w;
  static_assert(sizeof(std::array<float, 12>) == 48);
}

}  // namespace
}  // namespace gpu
