/*
 * Feeds script events to a game and reports the result as text or as an image file. ApplyEvent
 * turns one event into one call on the game; TraceLine then reads the state and builds a one-line
 * JSON object from it, using the number and text helpers and the name tables. No state is kept
 * here between calls, so a trace line depends only on the game and the event number passed in.
 */
#include "replay.h"

#include <cstdio>
#include <sstream>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace corv {

void ApplyEvent(Game& form, const ScriptEvent& ev) {
  using B = MouseButton;
  // Any number other than 0 or 1 counts as the right button. The value matters only for Down and
  // Up.
  const B button = ev.button == 0 ? B::Left : (ev.button == 1 ? B::Middle : B::Right);
  switch (ev.kind) {
    case ScriptEvent::Kind::Key: form.OnKey(ev.key); break;
    case ScriptEvent::Kind::Down: form.OnMouseDown(button, ev.x, ev.y); break;
    case ScriptEvent::Kind::Up: form.OnMouseUp(button, ev.x, ev.y); break;
    case ScriptEvent::Kind::Paint: form.Repaint(); break;
    case ScriptEvent::Kind::Notify: form.OnMusicEnded(); break;
  }
}

namespace {

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 text, pass through instead of
  // comparing as negative and being escaped.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  std::ostringstream o;
  // 17 significant digits let a reader recover the exact double; 0.1 prints as
  // 0.10000000000000001.
  o.precision(17);
  o << v;
  return o.str();
}

}  // namespace

namespace {

// The trace's names of the resume points and the modes.
constexpr struct {
  ResumePoint point;
  const char* name;
} kResumeNames[] = {
    {ResumePoint::Input, "input"},
    {ResumePoint::NoStep, "no-step"},
    {ResumePoint::ShowSide, "show-side"},
    {ResumePoint::BallFree, "ball-free"},
    {ResumePoint::TakeFreeKick, "take-free-kick"},
    {ResumePoint::TestBlocked, "test-blocked"},
    {ResumePoint::GoalScored, "goal-scored"},
    {ResumePoint::ComputerTurn, "computer-turn"},
    {ResumePoint::ComputerTurnDone, "computer-turn-done"},
};
constexpr struct {
  GameMode mode;
  const char* name;
} kModeNames[] = {
    {GameMode::None, ""},
    {GameMode::Novice, "novice"},
    {GameMode::TwoPlayer, "two-player"},
    {GameMode::Advanced, "advanced"},
};

}  // namespace

const char* ResumePointName(ResumePoint p) {
  for (const auto& e : kResumeNames)
    if (e.point == p) return e.name;
  // Reached only by a value absent from the table, so a new resume point needs a row there.
  return "?";
}

const char* GameModeName(GameMode mode) {
  for (const auto& e : kModeNames)
    if (e.mode == mode) return e.name;
  return "?";
}

std::string TraceLine(const Game& game, int event) {
  const MatchState& f = game.State();
  // 16 hex digits and the terminator; the zero padding keeps the width fixed.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(game.Picture().Hash()));
  std::ostringstream o;
  // Writes its own leading comma, so the object must already hold a member. A bool comes out as 0
  // or 1.
  auto num = [&o](const char* k, long long v) { o << ",\"" << k << "\":" << v; };
  o << "{\"event\":" << event << ",\"ended\":" << (game.Ended() ? "true" : "false")
    << ",\"picture\":\"" << hash << "\"";
  num("BallX", f.MarkerX);
  num("BallY", f.MarkerY);
  num("FromX", f.FromX);
  num("FromY", f.FromY);
  num("TurnStartX", f.TurnStartX);
  num("TurnStartY", f.TurnStartY);
  num("Side", f.Side);
  num("StepsInTurn", f.StepsInTurn);
  num("TurnCount", f.TurnCount);
  num("NextKickoff", f.NextKickoff);
  num("KickoffGiven", f.KickoffGiven);
  // Kept out of num, whose integer parameter would drop a fraction.
  o << ",\"MoveTally\":" << JsonNumber(f.MoveTally);
  num("MatchStarted", f.MatchStarted);
  num("RallyOver", f.RallyOver);
  num("FreeKickActive", f.FreeKickActive);
  num("BallFree", f.BallFree);
  num("BlockTestDue", f.BlockTestDue);
  num("LimeGoals", f.LimeGoals);
  num("AquaGoals", f.AquaGoals);
  o << ",\"ResumeLabel\":" << JsonText(ResumePointName(f.Resume));
  num("InputArmed", f.InputArmed);
  num("KeyCode", f.KeyCode);
  o << ",\"GameMode\":" << JsonText(GameModeName(f.Mode));
  num("OnTitleScreen", f.OnTitleScreen);
  num("MenuChoice", f.MenuChoice);
  num("InputBusy", f.InputBusy);
  num("MusicOff", f.MusicOff);
  num("MusicArmed", f.MusicArmed);
  num("ComputerOutcome", f.ComputerOutcome);
  num("ComputerTurnComplete", f.ComputerTurnComplete);
  o << "}";
  return o.str();
}

bool WritePng(const Canvas& canvas, const std::string& path) {
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<std::size_t>(Canvas::kWidth) * Canvas::kHeight * 3);
  for (Color c : canvas.Pixels()) {
    rgb.push_back(static_cast<unsigned char>(RedOf(c)));
    rgb.push_back(static_cast<unsigned char>(GreenOf(c)));
    rgb.push_back(static_cast<unsigned char>(BlueOf(c)));
  }
  // stb_image_write returns 0 on failure, which becomes false here.
  return stbi_write_png(path.c_str(), Canvas::kWidth, Canvas::kHeight, 3, rgb.data(),
                        Canvas::kWidth * 3) != 0;
}

}  // namespace corv
