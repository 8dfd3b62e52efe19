// Plain value types shared by the hex view's layout logic and its widget.
#pragma once

#include <string>

// Where the caret stands: offset column, text column, or one of the two digits of a byte.
enum CaretArea { AreaOffset, AreaText, AreaHexHigh, AreaHexLow };

// A column of the view, as far as selection highlighting is concerned.
enum class HexColumn { None, Hex, Text };

// Vertical scroll requests, as they come from the scroll bar, the mouse and the caret.
enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbTrack, Other };

// The navigation keys the view reacts to.
enum class HexKey { Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End };

// What the widget must do after the layout handled an input.
struct HexEffects {
    bool repaint = false;      // view or selection changed: redraw at once
    bool caretMoved = false;   // only the caret moved, changed shape or visibility
    bool captureMouse = false; // a drag selection began: keep following the mouse
    bool releaseMouse = false; // the drag selection ended

    HexEffects& operator|=(const HexEffects& other)
    {
        repaint = repaint || other.repaint;
        caretMoved = caretMoved || other.caretMoved;
        captureMouse = captureMouse || other.captureMouse;
        releaseMouse = releaseMouse || other.releaseMouse;
        return *this;
    }
    friend HexEffects operator|(HexEffects left, const HexEffects& right) { return left |= right; }
};

// State of the vertical scroll bar in rows (position = first row shown).
struct HexScrollBarState {
    int maximum = 0;
    int pageStep = 1;
    int position = 0;
    bool enabled = false;
};

// A pixel rectangle inside the client area.
struct HexRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One piece of text to draw at a pixel position, one character per cell.
struct HexRun {
    int x = 0;
    int y = 0;
    std::string text;
    bool highlighted = false;
};
