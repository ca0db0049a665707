// The song search laid over the music screens' song lists: a field, a cancel button and the songs
// whose names contain the typed text (case-sensitive, in the list's order, numbered from 1). A row
// hands its very MusicModel to the delegate, once, and the overlay slides out; cancel closes it
// without a report. A tap on the dimmed part does nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

class SearchViewDelegate {
 public:
  virtual ~SearchViewDelegate() = default;
  virtual void didChooseMusic(const std::shared_ptr<MusicModel>& song) = 0;
};

class SearchMusicView : public ui::View,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::TextFieldDelegate {
 public:
  explicit SearchMusicView(const ui::Rect& frame);
  // Builds the field, the cancel button and the list; called once the overlay is owned by a
  // shared_ptr.
  void build();
  // Opens an overlay over the key window as the music screens do: off the right edge, given the
  // songs and the delegate, slid in over 0.3 s. Null without a key window.
  static std::shared_ptr<SearchMusicView> show(const std::vector<std::shared_ptr<MusicModel>>& songs,
                                               std::weak_ptr<SearchViewDelegate> delegate);

  ui::TextField* searchIn() const { return searchIn_.get(); }
  ui::TableView* musicListView() const { return musicListView_.get(); }
  const std::vector<std::shared_ptr<MusicModel>>& dataSource() const { return dataSource_; }
  void setNumArr(std::vector<std::shared_ptr<MusicModel>> songs);
  // Held weakly: the opener holds the overlay.
  void setDelegate(std::weak_ptr<SearchViewDelegate> d) { delegate_ = std::move(d); }

  void textFieldDidChange(ui::TextField* field);
  bool textFieldShouldReturn(ui::TextField& field) override;
  void btnCliked(ui::Button* sender);
  void tapHandle();

  long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataSource_.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;
  double heightForFooterInSection(ui::TableView&, long) override { return 1; }
  std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView&, long) override;
  void didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;

 private:
  void creatNavBarItemWithPlaceHolderTitle(const std::string& placeholder);
  void creatMusicListView();

  std::shared_ptr<ui::TextField> searchIn_;
  std::shared_ptr<ui::TableView> musicListView_;
  std::vector<std::shared_ptr<MusicModel>> dataSource_;
  std::vector<std::shared_ptr<MusicModel>> numArr_;
  // The songs' names read once when the list is handed over (a record's field is a keyed lookup;
  // a keystroke filters every name). Not a text: never matches.
  std::vector<std::optional<std::string>> names_;
  std::weak_ptr<SearchViewDelegate> delegate_;
  bool chosen_ = false;
  bool closing_ = false;
};
