/*
 * Checks RecordsByUUID, a set of record pointers looked up by the text their uuid() returns. One
 * test compares it with a std::map over random inserts and erases, and another covers two records
 * that share a uuid.
 */
#include "store/RecordsByUUID.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>

using namespace vantalo;

namespace {

struct Rec {
    std::string id;
    const std::string& uuid() const { return id; }
};

// Inserts and erases in a random order, against a plain map, through growth and
// the runs that wrap around the end of the slots.
TEST(RecordsByUUID, FindsWhatIsInAfterAnyOrderOfInsertsAndErases) {
    // Four seeds give four different runs of 5000 steps over 400 records, about one step in three
    // being an erase.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        std::vector<std::unique_ptr<Rec>> records;
        for (int i = 0; i < 400; ++i) records.push_back(std::make_unique<Rec>(Rec{"R" + std::to_string(i)}));
        RecordsByUUID<Rec> set;
        std::map<std::string, Rec*> expected;
        for (int step = 0; step < 5000; ++step) {
            Rec* r = records[random() % records.size()].get();
            if (random() % 3 == 0) {
                // erase must report true exactly when the record was present, matching whether the
                // map removed its key.
                EXPECT_EQ(set.erase(r), expected.erase(r->id) == 1);
            } else {
                set.insert(r);
                // emplace keeps an existing key, which matches a set that ignores a second insert.
                expected.emplace(r->id, r);
            }
        }
        ASSERT_EQ(set.size(), expected.size()) << seed;
        for (const auto& r : records) {
            auto it = expected.find(r->id);
            EXPECT_EQ(set.find(r->id), it == expected.end() ? nullptr : it->second) << r->id;
        }
    }
}

// A second record with an equal uuid is not added: the size stays 2, the first stays found, and
// erasing the second by pointer fails and leaves the first in place.
TEST(RecordsByUUID, TheFirstOfEqualUuidsStaysFoundAndOnlyThatRecordIsErased) {
    Rec first{"SAME"}, second{"SAME"}, other{"OTHER"};
    RecordsByUUID<Rec> set;
    EXPECT_EQ(set.find("SAME"), nullptr);
    EXPECT_FALSE(set.erase(&first));
    set.insert(&first);
    set.insert(&second);
    set.insert(&other);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.find("SAME"), &first);
    EXPECT_FALSE(set.erase(&second));
    EXPECT_TRUE(set.erase(&first));
    EXPECT_EQ(set.find("SAME"), nullptr);
    EXPECT_EQ(set.find("OTHER"), &other);
    // clear empties the set, so a later find gives null.
    set.clear();
    EXPECT_EQ(set.find("OTHER"), nullptr);
}

}  // namespace
