/*
 * Slides a search overlay over the key window, filters the given songs by the typed text and
 * passes a picked row to the delegate. show() drives the setup: build() makes the subviews, then
 * setNumArr() stores the songs. numArr_ and names_ run in parallel by index, while dataSource_ is
 * the filtered list that the table callbacks read. A row tap and the cancel button both end in
 * tapHandle(), which slides the overlay out and detaches it.
 */
#include "home/SearchMusicView.h"

#include "platform/foundation/localization.h"
#include "platform/ui/window.h"

namespace {
ui::Size screenSize() { return ui::Screen::mainScreen().bounds().size; }
}  // namespace

SearchMusicView::SearchMusicView(const ui::Rect& frame) : ui::View(frame) {}

// The dimming view is added first so that the field, the button and the list lie above it and get
// their own taps.
void SearchMusicView::build() {
  const auto s = screenSize();
  // The dimmed screen takes taps and does nothing with them.
  auto dim = std::make_shared<ui::View>(ui::Rect(0, 0, s.width, s.height));
  dim->setBackgroundColor(ui::Color::blackColor());
  dim->setAlpha(0.4);
  addSubview(dim);
  creatNavBarItemWithPlaceHolderTitle(fnd::localized("search_condition"));
  creatMusicListView();
}

void SearchMusicView::creatNavBarItemWithPlaceHolderTitle(const std::string& placeholder) {
  const double w = screenSize().width;
  searchIn_ = std::make_shared<ui::TextField>(ui::Rect(20, 20, w - 80, 40));
  searchIn_->setFont(ui::Font::systemFontOfSize(17));
  searchIn_->layer().cornerRadius = 5;
  searchIn_->setBackgroundColor(ui::Color::whiteColor());
  searchIn_->setPlaceholder(placeholder);
  // The empty 10-point view insets the text from the rounded left edge; the mode below keeps the
  // inset while editing too.
  searchIn_->setLeftView(std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10)));
  searchIn_->setLeftViewMode(ui::TextFieldViewMode::Always);
  searchIn_->setDelegate(self<SearchMusicView>());
  searchIn_->addTarget(self<SearchMusicView>(), &SearchMusicView::textFieldDidChange, ui::ControlEventEditingChanged);
  addSubview(searchIn_);

  auto cancel = std::make_shared<ui::Button>(ui::Rect(w - 70, 20, 80, 40), ui::ButtonType::Custom);
  cancel->setTitle(fnd::localized("cancle"), ui::ControlStateNormal);
  cancel->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  cancel->setTag(500);
  cancel->addTarget(self<SearchMusicView>(), &SearchMusicView::btnCliked, ui::ControlEventTouchUpInside);
  addSubview(cancel);
}

void SearchMusicView::creatMusicListView() {
  const auto s = screenSize();
  // Starts 20 points below the field, which ends at y 60, and reaches the bottom edge: on a
  // 568-point screen the list is 488 high.
  musicListView_ = std::make_shared<ui::TableView>(ui::Rect(20, 80, s.width - 40, s.height - 80));
  musicListView_->setDataSource(self<SearchMusicView>());
  musicListView_->setDelegate(self<SearchMusicView>());
  musicListView_->setRowHeight(40);
  musicListView_->setBounces(false);
  musicListView_->registerClass([] { return std::make_shared<ui::TableViewCell>(); }, "id");
  musicListView_->setBackgroundColor(ui::Color::clearColor());
  addSubview(musicListView_);
}

std::shared_ptr<SearchMusicView> SearchMusicView::show(const std::vector<std::shared_ptr<MusicModel>>& songs,
                                                       std::weak_ptr<SearchViewDelegate> delegate) {
  auto window = ui::Application::sharedApplication().keyWindow();
  if (!window) return nullptr;
  const auto s = screenSize();
  // Placed one screen width to the right, out of sight, so the animation below has somewhere to
  // slide in from.
  auto overlay = std::make_shared<SearchMusicView>(ui::Rect(s.width, 0, s.width, s.height));
  overlay->build();
  overlay->setNumArr(songs);
  overlay->setDelegate(std::move(delegate));
  window->addSubview(overlay);
  // A weak capture keeps the pending animation from holding the overlay: once its owners let go,
  // the block does nothing.
  std::weak_ptr<SearchMusicView> weak = overlay;
  ui::View::animateWithDuration(0.3, [weak, s] {
    if (auto o = weak.lock()) o->setFrame(ui::Rect(0, 0, s.width, s.height));
  });
  return overlay;
}

// Pushes one entry per song, an empty optional included, because textFieldDidChange() uses the
// same index for both vectors. The full list is shown again whatever the field holds. The null
// check allows a call before build().
void SearchMusicView::setNumArr(std::vector<std::shared_ptr<MusicModel>> songs) {
  numArr_ = std::move(songs);
  names_.clear();
  names_.reserve(numArr_.size());
  for (const auto& song : numArr_) {
    const fnd::Value& name = song->name();
    names_.push_back(name.is_string() ? std::optional<std::string>(name.get<std::string>()) : std::nullopt);
  }
  dataSource_ = numArr_;
  if (musicListView_) musicListView_->reloadData();
}

// Filters from numArr_ rather than from the last result, so deleting a character brings songs
// back: "ab" then "a" widens the list again. Needs build() to have run, as the list is used
// unchecked.
void SearchMusicView::textFieldDidChange(ui::TextField* field) {
  if (!field) return;
  const std::string& text = field->text();
  dataSource_.clear();
  if (text.empty()) {
    dataSource_ = numArr_;
  } else {
    for (std::size_t i = 0; i < numArr_.size(); ++i) {
      if (names_[i] && names_[i]->find(text) != std::string::npos) dataSource_.push_back(numArr_[i]);
    }
  }
  musicListView_->reloadData();
}

bool SearchMusicView::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

std::shared_ptr<ui::TableViewCell> SearchMusicView::cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  auto cell = tv.dequeueReusableCellWithIdentifier("id", p);
  if (!cell) return cell;
  const auto i = static_cast<std::size_t>(p.row);
  // The conditional yields a temporary, which the const reference keeps alive to the end of the
  // function. A row past the filtered list gets a null value and so shows its number alone.
  const fnd::Value& name = i < dataSource_.size() ? dataSource_[i]->name() : fnd::Value();
  cell->textLabel()->setText(std::to_string(p.row + 1) + "  " + (name.is_string() ? name.get<std::string>() : ""));
  cell->setBackgroundColor(ui::Color::lightGrayColor());
  return cell;
}

std::shared_ptr<ui::View> SearchMusicView::viewForFooterInSection(ui::TableView&, long) {
  auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 1, 1));
  footer->setBackgroundColor(ui::Color::clearColor());
  return footer;
}

void SearchMusicView::didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  tv.deselectRowAtIndexPath(p, true);
  const auto i = static_cast<std::size_t>(p.row);
  if (chosen_ || closing_ || i >= dataSource_.size()) return;
  // Set before the delegate runs, so a second tap, even one arriving during that call or the
  // slide, reports nothing.
  chosen_ = true;
  // Holds its own reference, so the song stays valid if the delegate replaces the list.
  const auto song = dataSource_[i];
  if (auto d = delegate_.lock()) d->didChooseMusic(song);
  tapHandle();
}

void SearchMusicView::btnCliked(ui::Button*) {
  endEditing(true);
  tapHandle();
}

// closing_ is not reset, so an overlay closes once and a new search needs a new show().
void SearchMusicView::tapHandle() {
  if (closing_) return;
  closing_ = true;
  const auto s = screenSize();
  // Held strongly, unlike in show(): the overlay must outlive the slide and be detached at its end
  // even if the opener has dropped it.
  auto keep = self<SearchMusicView>();
  ui::View::animateWithDuration(0.3, [keep, s] { keep->setFrame(ui::Rect(s.width, 0, s.width, s.height)); },
                                [keep](bool) { keep->removeFromSuperview(); });
}
