// Tests of the auto scroll pause: which reading events pause the list and which let it follow again.
#include "ui/main/ScrollFollow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Event = ScrollFollow::Event;

// Replays each event list on its own ScrollFollow and checks only the end state, so a case pins
// what the whole list adds up to. The last event decides: ScrolledAway, ScrolledToBottom,
// HexViewOpened ends paused because the hex view comes after the return to the bottom.
TEST(ScrollFollowTest, EventsPauseAndResumeOnTopOfAutoScroll)
{
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool paused;
    };
    const Case cases[] = {
        {"a fresh list follows", {}, false},
        {"scrolling up", {Event::ScrolledAway}, true},
        {"selecting a row", {Event::RowSelected}, true},
        {"opening a row's bytes", {Event::HexViewOpened}, true},
        {"back at the bottom", {Event::ScrolledAway, Event::ScrolledToBottom}, false},
        {"End after selecting", {Event::RowSelected, Event::EndPressed}, false},
        {"a selection after End", {Event::EndPressed, Event::RowSelected}, true},
        {"scrolling within the bottom keeps following", {Event::ScrolledToBottom}, false},
        {"bottom, then the hex view", {Event::ScrolledAway, Event::ScrolledToBottom, Event::HexViewOpened}, true},
        {"Auto scroll checked again", {Event::RowSelected, Event::AutoScrollTurnedOn}, false},
        {"the list cleared", {Event::HexViewOpened, Event::Cleared}, false},
        {"scrolled away twice, back once", {Event::ScrolledAway, Event::ScrolledAway, Event::ScrolledToBottom}, false},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no pause carries over from the case before.
        ScrollFollow follow;
        for (const Event event : c.events)
            follow.On(event);
        EXPECT_EQ(follow.Paused(), c.paused) << c.name;
        // The argument is the state of Auto scroll. With true the two answers are opposites; with
        // false both must be false, whatever events came before.
        EXPECT_EQ(follow.Follows(true), !c.paused) << c.name;
        EXPECT_EQ(follow.ShowsPaused(true), c.paused) << c.name;
        EXPECT_FALSE(follow.Follows(false)) << c.name << ": Auto scroll off never follows";
        EXPECT_FALSE(follow.ShowsPaused(false)) << c.name << ": nothing is paused while Auto scroll is off";
    }
}

}  // namespace
