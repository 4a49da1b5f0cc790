// The incremental index of the occupied demes (genealogy/occupied_demes.h):
// after any sequence of the event loop's operations (a deme gains its first
// lineage, loses its last, changes its rates, or a lone lineage moves to an
// empty deme) its demes are in increasing deme index and its cumulative sums
// are, bit for bit, the sums of a full pass in that order.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "genealogy/occupied_demes.h"

namespace {

using genealogy::OccupiedDemes;
using genealogy::RatePair;

// An index over `places` places whose deme index is ids[place].
class Index {
 public:
  Index(std::vector<int> ids)
      : ids_(std::move(ids)),
        deme_at_(ids_.size()),
        position_(ids_.size(), -1),
        coalescence_(ids_.size()),
        migration_(ids_.size()),
        cumulative_(2 * ids_.size()) {
    o_ = {0, 0, deme_at_.data(), position_.data(), coalescence_.data(), migration_.data(),
          cumulative_.data()};
  }

  int places() const { return static_cast<int>(ids_.size()); }
  bool occupied(int place) const { return position_[static_cast<size_t>(place)] >= 0; }
  int count() const { return o_.count; }
  int occupied_place(int k) const { return deme_at_[static_cast<size_t>(k)]; }
  RatePair rates(int place) const {
    return {coalescence_[static_cast<size_t>(place)], migration_[static_cast<size_t>(place)]};
  }
  void set_rates(int place, RatePair r) {
    coalescence_[static_cast<size_t>(place)] = r.coalescence;
    migration_[static_cast<size_t>(place)] = r.migration;
  }

  void insert(int place, RatePair r) {
    set_rates(place, r);
    genealogy::insert_deme(o_, place, id());
  }
  void remove(int place) { genealogy::remove_deme(o_, place); }
  void change(int place, RatePair r) {
    set_rates(place, r);
    genealogy::mark_stale(o_, position_[static_cast<size_t>(place)]);
  }
  // The lone lineage of `from` moves to the empty `to`, which gets `arrived`.
  void move(int from, int to, RatePair arrived) {
    const RatePair left = rates(from);
    set_rates(from, {0, 0});
    set_rates(to, arrived);
    genealogy::move_deme(o_, from, to, left, arrived, id());
  }

  // The same move when every occupied deme holds the pair of rates `from`
  // has, which `to` takes: the event loop's shortcut, without comparisons,
  // with the positions set again at once.
  void slide(int from, int to) {
    slide_from(from, to);
    restore();
  }
  // The slide from the position that `from` holds in the order (its entry
  // in position_ may be out of date after earlier such slides), leaving the
  // positions of the demes passed for restore().
  void slide_from(int from, int to) {
    const RatePair pair = rates(from);
    set_rates(from, {0, 0});
    set_rates(to, pair);
    int p = 0;
    while (deme_at_[static_cast<size_t>(p)] != from) ++p;
    genealogy::slide_deme_from(o_, from, p, to, id());
  }
  void restore() { genealogy::restore_positions(o_); }
  std::vector<int> order() const {
    return std::vector<int>(deme_at_.begin(), deme_at_.begin() + o_.count);
  }
  int stale_from() const { return o_.stale_from; }

  // The invariants, and the cumulative sums against a full pass.
  void expect_consistent(const std::string &step) {
    SCOPED_TRACE(step);
    int occupied_places = 0;
    for (int place = 0; place < places(); ++place) {
      const int p = position_[static_cast<size_t>(place)];
      if (p < 0) continue;
      ++occupied_places;
      ASSERT_LT(p, o_.count);
      EXPECT_EQ(deme_at_[static_cast<size_t>(p)], place);
    }
    ASSERT_EQ(occupied_places, o_.count);
    for (int p = 1; p < o_.count; ++p)
      EXPECT_LT(ids_[static_cast<size_t>(deme_at_[static_cast<size_t>(p - 1)])],
                ids_[static_cast<size_t>(deme_at_[static_cast<size_t>(p)])]);
    if (o_.count == 0) return;
    const double total = genealogy::update_cumulative(o_);
    std::vector<double> expected(2 * static_cast<size_t>(o_.count));
    double sum = 0;
    for (int p = 0; p < o_.count; ++p) {
      const int place = deme_at_[static_cast<size_t>(p)];
      sum += coalescence_[static_cast<size_t>(place)];
      expected[2 * static_cast<size_t>(p)] = sum;
      sum += migration_[static_cast<size_t>(place)];
      expected[2 * static_cast<size_t>(p) + 1] = sum;
    }
    EXPECT_EQ(std::memcmp(expected.data(), cumulative_.data(), expected.size() * sizeof(double)),
              0);
    EXPECT_EQ(std::memcmp(&total, &expected.back(), sizeof total), 0);
    EXPECT_EQ(o_.stale_from, o_.count);
  }

 private:
  struct IdOf {
    const std::vector<int> *ids;
    int operator()(int place) const { return (*ids)[static_cast<size_t>(place)]; }
  };
  IdOf id() const { return IdOf{&ids_}; }

  std::vector<int> ids_;
  std::vector<int> deme_at_, position_;
  std::vector<double> coalescence_, migration_, cumulative_;
  OccupiedDemes o_;
};

// Rates from a few values, so that equal pairs (the moves that leave the sums
// as they are) are common, and of a kind whose sums depend on their order.
RatePair random_rates(std::mt19937 &random) {
  const double values[] = {0, 0.1, 0.2, 0.3, 1.0 / 3, 2};
  return {values[random() % 6], values[random() % 3]};
}

void run_random_operations(Index &index, unsigned seed) {
  std::mt19937 random(seed);
  for (int step = 0; step < 3000; ++step) {
    std::vector<int> free_places, occupied_places;
    for (int place = 0; place < index.places(); ++place)
      (index.occupied(place) ? occupied_places : free_places).push_back(place);
    const auto any = [&random](const std::vector<int> &v) { return v[random() % v.size()]; };
    const unsigned choice = random() % 4;
    std::string what;
    if (choice == 0 && !free_places.empty()) {
      index.insert(any(free_places), random_rates(random));
      what = "insert";
    } else if (choice == 1 && occupied_places.size() > 1) {
      index.remove(any(occupied_places));
      what = "remove";
    } else if (choice == 2 && !occupied_places.empty()) {
      index.change(any(occupied_places), random_rates(random));
      what = "change";
    } else if (!occupied_places.empty() && !free_places.empty()) {
      const int from = any(occupied_places);
      // Most lone lineages arrive with the rates they left with.
      const RatePair arrived = random() % 4 != 0 ? index.rates(from) : random_rates(random);
      index.move(from, any(free_places), arrived);
      what = "move";
    } else {
      continue;
    }
    index.expect_consistent("step " + std::to_string(step) + ": " + what);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(OccupiedDemes, PlacesThatAreDemeIndicesKeepOrderAndExactSums) {
  std::vector<int> ids(40);
  std::iota(ids.begin(), ids.end(), 0);
  for (unsigned seed = 1; seed <= 5; ++seed) {
    Index index(ids);
    run_random_operations(index, seed);
  }
}

// The sample builder hands places out to demes of a large island: a place's
// deme index is anything, and the order is that of the deme indices.
TEST(OccupiedDemes, PlacesHandedOutToDemesKeepOrderAndExactSums) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    std::mt19937 random(seed + 100);
    std::vector<int> ids(40);
    std::iota(ids.begin(), ids.end(), 0);
    for (int &id : ids) id = id * 1000 + static_cast<int>(random() % 1000);
    std::shuffle(ids.begin(), ids.end(), random);
    Index index(ids);
    run_random_operations(index, seed);
  }
}

// Lone lineages of one pair of rates moving about (the late phase of a
// genealogy in a large island): the shortcut leaves the order, the stale
// position and the sums as move_deme does, in both directions and past many
// demes or none.
TEST(OccupiedDemes, SlidingALoneLineageAmongDemesOfOneRatePairIsTheMoveWithoutSums) {
  std::vector<int> ids(60);
  std::iota(ids.begin(), ids.end(), 0);
  std::mt19937 random(77);
  for (int trial = 0; trial < 20; ++trial) {
    Index moved(ids), slid(ids), slid_from(ids);
    const RatePair lone = {0, 1.0 / 3};
    const int occupied = 1 + static_cast<int>(random() % 40);
    std::vector<int> places(ids);
    std::shuffle(places.begin(), places.end(), random);
    for (int i = 0; i < occupied; ++i) {
      moved.insert(places[static_cast<size_t>(i)], lone);
      slid.insert(places[static_cast<size_t>(i)], lone);
      slid_from.insert(places[static_cast<size_t>(i)], lone);
    }
    moved.expect_consistent("setup");
    slid.expect_consistent("setup");
    for (int step = 0; step < 200; ++step) {
      std::vector<int> free_places, occupied_places;
      for (int place = 0; place < moved.places(); ++place)
        (moved.occupied(place) ? occupied_places : free_places).push_back(place);
      if (free_places.empty()) break;
      const int from = occupied_places[random() % occupied_places.size()];
      const int to = free_places[random() % free_places.size()];
      moved.move(from, to, lone);
      slid.slide(from, to);
      slid_from.slide_from(from, to);
      ASSERT_EQ(slid.order(), moved.order()) << "trial " << trial << ", step " << step;
      // Runs of slides of every length before the positions are set again.
      ASSERT_EQ(slid_from.order(), moved.order()) << "trial " << trial << ", step " << step;
      if (random() % 4 == 0) {
        slid_from.restore();
        slid_from.expect_consistent("slides from positions, trial " + std::to_string(trial) +
                                    ", step " + std::to_string(step));
      }
      ASSERT_EQ(slid.stale_from(), moved.stale_from());
      slid.expect_consistent("trial " + std::to_string(trial) + ", step " + std::to_string(step));
      moved.expect_consistent("the move");
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
