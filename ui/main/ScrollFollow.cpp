// The pause rules of the packet list's auto scroll.
#include "ui/main/ScrollFollow.h"

void ScrollFollow::On(Event event)
{
    switch (event) {
    case Event::ScrolledAway:
    case Event::RowSelected:
    case Event::HexViewOpened:
        m_paused = true;
        break;
    case Event::ScrolledToBottom:
    case Event::EndPressed:
    case Event::AutoScrollTurnedOn:
    case Event::Cleared:
        m_paused = false;
        break;
    }
}
