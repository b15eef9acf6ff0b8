#pragma once

// Where a resizable panel starts (and returns to on a double-click of its
// handle) and the range its handle allows, in px.
struct PanelLimits
{
    int reset = 0;
    int min = 0;
    int max = 0;
};

// Sizes of the resizable panels in px. The limits are the one record of the
// panels' defaults and ranges: the book store starts from them and the frame's
// resize handles clamp to them.
struct PanelLayout
{
    static constexpr PanelLimits sidebarLimits{.reset = 236, .min = 160, .max = 480};
    static constexpr PanelLimits aiPanelLimits{.reset = 320, .min = 240, .max = 560};
    static constexpr PanelLimits bottomLimits{.reset = 140, .min = 80, .max = 480};

    int sidebar = sidebarLimits.reset;
    int aiPanel = aiPanelLimits.reset;
    int bottom = bottomLimits.reset;
};
