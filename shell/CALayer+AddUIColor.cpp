/*
 * Keeps a colour with a layer as an associated object and applies it as the border colour, so that
 * the getter can return it later.
 */
#include "shell/CALayer+AddUIColor.h"

namespace {
constexpr const char* kKey = "borderColorFromUIColor";
}

std::optional<ui::Color> borderColorFromUIColor(const ui::Layer& layer) {
  const std::any* kept = layer.associatedObject(kKey);
  if (!kept) return std::nullopt;
  // A kept value of another type counts as none.
  if (const auto* c = std::any_cast<ui::Color>(kept)) return *c;
  return std::nullopt;
}

void setBorderColorFromUIColor(ui::Layer& layer, const ui::Color& color) {
  layer.setAssociatedObject(kKey, color);
  setBorderColorFromUI(layer, color);
}

void setBorderColorFromUI(ui::Layer& layer, const ui::Color& color) { layer.borderColor = color; }
