#pragma once
// A layer's border colour given as a colour (the storyboard sets it by key): the colour is kept
// with the layer and becomes its border colour.
#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/layer.h"

// The kept colour; none until one was set.
std::optional<ui::Color> borderColorFromUIColor(const ui::Layer& layer);
void setBorderColorFromUIColor(ui::Layer& layer, const ui::Color& color);
void setBorderColorFromUI(ui::Layer& layer, const ui::Color& color);
