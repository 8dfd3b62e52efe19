// Whether the packet list follows new rows: the user's Auto scroll choice, paused while the user reads.
#pragma once

// Auto scroll (the List menu's toggle) is the user's standing choice and stays as it is; on top of
// it the list pauses while the user is looking at older rows. The pause begins when the user
// scrolls away from the bottom, selects a row or opens a row's bytes; it ends when the user
// scrolls back to the bottom, presses End, turns Auto scroll on again or the list is cleared.
class ScrollFollow {
public:
    enum class Event {
        ScrolledAway,       // the user moved the list so that its last row is out of view
        ScrolledToBottom,   // the user moved the list back to its last row
        RowSelected,        // the user selected a row (click or keys)
        HexViewOpened,      // a row's bytes were opened in the hex view
        EndPressed,         // End: back to the newest row
        AutoScrollTurnedOn, // the List menu's Auto scroll was checked again
        Cleared,            // List > Clear: nothing left to read
    };

    void On(Event event);

    bool Paused() const { return m_paused; }
    // New rows scroll the list: Auto scroll is on and the user is not reading older rows.
    bool Follows(bool autoScroll) const { return autoScroll && !m_paused; }
    // The status bar says the list is paused: only when Auto scroll is on, as otherwise it never follows.
    bool ShowsPaused(bool autoScroll) const { return autoScroll && m_paused; }

private:
    bool m_paused = false;
};
