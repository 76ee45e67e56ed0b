/*
 * Checks how ServiceLocator creates, shares and releases objects. A small chain of types, in which
 * a holder needs a repo and the repo needs an engine, is registered through factories that call
 * back into the locator, and a static build counter shows when construction really happens.
 */
#include <gtest/gtest.h>

#include "base/service_locator.h"

using namespace corvane;

namespace {
struct Engine {
  // Shared by the whole test program, so a test that checks the count sets it to zero first.
  static inline int built = 0;
  Engine() { ++built; }
};
struct Repo {
  std::shared_ptr<Engine> engine;
};
struct Holder {
  std::shared_ptr<Repo> repo;
};
}  // namespace

TEST(ServiceLocator, LazySingletonsAreBuiltOnceAtFirstLookupAndFactoriesEveryTime) {
  ServiceLocator locator;
  Engine::built = 0;
  locator.registerLazySingleton<Engine>([] { return std::make_shared<Engine>(); });
  // The nested lookup runs when the Repo is first requested, not here, so the locator must still
  // exist then and must allow a get inside a get.
  locator.registerLazySingleton<Repo>([&] { return std::make_shared<Repo>(Repo{locator.get<Engine>()}); });
  locator.registerFactory<Holder>([&] { return std::make_shared<Holder>(Holder{locator.get<Repo>()}); });
  EXPECT_EQ(Engine::built, 0) << "registration builds nothing";

  auto a = locator.get<Holder>();
  auto b = locator.get<Holder>();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->repo, b->repo);
  EXPECT_EQ(locator.get<Engine>(), a->repo->engine);
  EXPECT_EQ(Engine::built, 1);
}

TEST(ServiceLocator, DuplicatesAndUnknownTypesAreErrors) {
  ServiceLocator locator;
  EXPECT_FALSE(locator.isRegistered<Engine>());
  EXPECT_THROW(locator.get<Engine>(), ServiceLocatorError);
  locator.registerFactory<Engine>([] { return std::make_shared<Engine>(); });
  EXPECT_TRUE(locator.isRegistered<Engine>());
  // The type alone decides what a duplicate is: a lazy singleton is refused even though the
  // earlier registration was a factory.
  EXPECT_THROW(locator.registerLazySingleton<Engine>([] { return std::make_shared<Engine>(); }), ServiceLocatorError);
}

TEST(ServiceLocator, ReleasedInstancesGoAtOnceAndAreBuiltAgainOnTheNextLookup) {
  ServiceLocator locator;
  Engine::built = 0;
  locator.registerLazySingleton<Engine>([] { return std::make_shared<Engine>(); });
  // The shared pointer returned here is a temporary, so after this statement the locator's own
  // reference is what keeps the engine alive.
  std::weak_ptr<Engine> first = locator.get<Engine>();
  locator.releaseInstances();
  EXPECT_TRUE(first.expired()) << "the locator still held it";
  EXPECT_TRUE(locator.isRegistered<Engine>());
  locator.get<Engine>();
  EXPECT_EQ(Engine::built, 2);
}
