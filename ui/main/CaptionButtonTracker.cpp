// The caption button's pressed-state tracking.
#include "ui/main/CaptionButtonTracker.h"

// Keeps one flag from press to release, so leaving the button changes only its look and coming
// back before the release still counts as a click.
CaptionButtonTracker::Draw CaptionButtonTracker::Press(bool onButton)
{
    if (!onButton)
        return Draw::Default;
    m_pressed = true;
    return Draw::Pushed;
}

CaptionButtonTracker::Draw CaptionButtonTracker::Move(bool onButton) const
{
    if (onButton)
        return m_pressed ? Draw::Pushed : Draw::Up;
    return m_pressed ? Draw::Up : Draw::Default;
}

bool CaptionButtonTracker::Release(bool onButton)
{
    const bool fire = m_pressed && onButton;
    m_pressed = false;
    return fire;
}
