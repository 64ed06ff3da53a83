#include "game/commands.h"
#include "game/game.h"
#include "game/menu.h"

namespace corv {

namespace {

const KeyEntry* EntryOfKey(int virtualKey) {
  for (const KeyEntry& e : kKeyTable)
    if (e.virtualKey == virtualKey) return &e;
  return nullptr;
}

const MenuFrame* FrameOfKey(std::uint8_t code) {
  for (const MenuFrame& f : kMenuFrames)
    if (f.key == code) return &f;
  return nullptr;
}

// Holds the game busy while one key or press is handled, so that an input arriving meanwhile
// (from the event loop of a message box the handler shows) is dropped. The game is free again
// when the handler returns, unless it has ended: a game that quit takes no more input.
class BusyWhileHandling {
 public:
  BusyWhileHandling(bool& busy, const bool& ended) : busy_(busy), ended_(ended) { busy_ = true; }
  ~BusyWhileHandling() {
    if (!ended_) busy_ = false;
  }
  BusyWhileHandling(const BusyWhileHandling&) = delete;
  BusyWhileHandling& operator=(const BusyWhileHandling&) = delete;

 private:
  bool& busy_;
  const bool& ended_;
};

}  // namespace

bool Game::KnowsKey(int virtualKey) { return EntryOfKey(virtualKey) != nullptr; }

void Game::OnKey(int key) {
  MatchState& m = match_;
  if (ended_ || m.InputBusy) return;
  const BusyWhileHandling busy(m.InputBusy, ended_);
  if (key == kExpertVirtualKey) {
    if (!m.OnTitleScreen) return;
    m.KeyCode = 0;
    m.Mode = GameMode::Expert;
    m.MenuChoice = kExpertMenuChoice;
    StartRally();
    return;
  }
  const KeyEntry* entry = EntryOfKey(key);
  if (entry == nullptr) return;
  m.KeyCode = entry->command;
  if (m.KeyCode == kCmdMusic) {
    ToggleMusic();
    return;
  }
  if (m.KeyCode == kCmdEsc) {
    BackToTitleOrQuit();
    return;
  }
  const MenuFrame* frame = FrameOfKey(m.KeyCode);
  if ((m.OnTitleScreen && frame != nullptr) || m.RallyOver) {
    // On the title screen a mode key starts a match; after a goal any game key starts the
    // next rally of the same match.
    m.KeyCode = 0;
    if (!m.RallyOver) {
      m.Mode = frame->mode;
      m.MenuChoice = frame->choice;
    }
    StartRally();
    return;
  }
  if (m.OnTitleScreen) return;
  RunTurnEngine({EngineInput::Kind::Key});
  LetExpertPlay();
}

void Game::OnLevel(int level) {
  MatchState& m = match_;
  if (ended_ || m.InputBusy || !m.OnTitleScreen || level < 1 || level > kLevelCount) return;
  const BusyWhileHandling busy(m.InputBusy, ended_);
  m.KeyCode = 0;
  m.Mode = LevelMode(level);
  m.MenuChoice = kExpertMenuChoice;
  level_.SetLevel(level);
  StartRally();
}

void Game::OnMouseDown(MouseButton button, int x, int y) {
  MatchState& m = match_;
  if (ended_ || button == MouseButton::Right) return;  // the right button acts on release
  if (x > 642 || y > 482) return;
  if (m.InputBusy) return;
  const BusyWhileHandling busy(m.InputBusy, ended_);
  if (m.OnTitleScreen || m.RallyOver) {
    if (!m.RallyOver) {
      m.KeyCode = 0;
      for (const MenuFrame& f : kMenuFrames) {
        if (m.KeyCode == 0 && x > f.left && x < f.right && y > kMenuTop && y < kMenuBottom) {
          m.KeyCode = f.key;
          m.Mode = f.mode;
          m.MenuChoice = f.choice;
        }
      }
      if (m.KeyCode == 0) return;
    }
    m.KeyCode = 0;
    StartRally();
    return;
  }
  RunTurnEngine({EngineInput::Kind::Click, x, y});
  LetExpertPlay();
}

void Game::OnMouseUp(MouseButton button, int, int) {
  if (ended_ || button != MouseButton::Right) return;
  BackToTitleOrQuit();
}

// Esc and the right button: from a match back to the title screen (the match ends), from the
// title screen out of the game.
void Game::BackToTitleOrQuit() {
  if (!match_.OnTitleScreen) {
    ShowTitleScreen();
    match_.OnTitleScreen = true;
    return;
  }
  ended_ = true;
}

void Game::StartRally() {
  MatchState& m = match_;
  // The outline of this fill takes whatever pen is current; the field covers it completely.
  picture_.BrushColor = clBlack;
  picture_.Rectangle(0, 0, 641, 481);
  DrawEmptyField(picture_);
  if (!m.MatchStarted || !m.RallyOver) ResetMatch();
  ResetRally();
  RunTurnEngine({});
  m.OnTitleScreen = false;
  SetPenAndBrush(picture_, SideColor(m.Side));
  // The kickoff spot marks the centre point as used and covers the marker area there.
  picture_.Ellipse(316, 220, 324, 228);
  SaveUnderMarker();
  DrawMarker();
}

}  // namespace corv
