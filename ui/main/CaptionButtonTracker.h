// The caption button's pressed state through press, move and release, and how it is to be drawn.
#pragma once

class CaptionButtonTracker {
public:
    enum class Draw { Default, Up, Pushed };

    // A press on the button sets the pressed flag and draws it pushed; elsewhere: default handling.
    Draw Press(bool onButton);
    // Over the button: pushed while pressed, else up. Off it while pressed: up (still pressed).
    Draw Move(bool onButton) const;
    // Ends every press and draws the button up; true when the press ends on the button.
    bool Release(bool onButton);
    // A repaint of the frame draws the button up and forgets a press.
    void Repainted() { m_pressed = false; }

    bool Pressed() const { return m_pressed; }

private:
    bool m_pressed = false;
};
