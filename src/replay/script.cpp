/*
 * Reads input scripts into events, writes an event back as a script line, and plays an event on a
 * game. The parser cuts the text into lines and each line into words, chooses the event by the
 * first word, and checks the other words before the event joins the list. Reading and writing
 * share one table of key names and one list of button names, so both directions agree on the
 * words. Playing an event is a plain dispatch to the game's own handlers, and no state is kept
 * between calls.
 */
#include "replay/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <string_view>

namespace corv {

namespace {

// A decimal integer, optionally negative. Values beyond the range of long long saturate: they
// behave like any other number far outside the picture or the key table.
bool ParseInt(const std::string& word, long long& out) {
  // A minus is a sign only when something follows it: a lone "-" fails the digit test below, and
  // an empty word fails the length test.
  std::size_t i = word.size() > 1 && word[0] == '-' ? 1 : 0;
  if (i == word.size()) return false;
  for (std::size_t k = i; k < word.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(word[k]))) return false;
  const char* b = word.data();
  auto [p, ec] = std::from_chars(b, b + word.size(), out);
  // On overflow from_chars leaves `out` untouched, so the limit has to be stored here; the digit
  // test has already ruled out its other error.
  if (ec == std::errc::result_out_of_range) out = i == 1 ? LLONG_MIN : LLONG_MAX;
  return true;
}

// Coordinates far outside the picture all behave alike; clamping keeps arithmetic in range.
int ClampCoordinate(long long v) {
  // The limit fits an int, so the cast loses nothing: 5000000000 becomes 1000000000.
  constexpr long long kLimit = 1000000000LL;
  return static_cast<int>(v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v));
}

// The keys that have a name of their own in a script (letters and F1 to F12 have theirs too).
constexpr struct {
  int key;
  const char* name;
} kKeyNames[] = {{13, "Enter"}, {27, "Esc"},   {32, "Space"}, {37, "Left"},
                 {38, "Up"},    {39, "Right"}, {40, "Down"}};

bool KeyByName(const std::string& w, int& key) {
  for (const auto& n : kKeyNames)
    if (w == n.name) return (key = n.key), true;
  // A letter's virtual-key number is its ASCII code, so "M" gives 77. Case matters, and a lone "F"
  // is the letter.
  if (w.size() == 1 && w[0] >= 'A' && w[0] <= 'Z') return (key = w[0]), true;
  // "F5" gives 111 + 5 = 116. Comparing with the printed number refuses "F05" and "F13".
  if (w.size() > 1 && w[0] == 'F')
    for (int n = 1; n <= 12; ++n)
      if (w.compare(1, std::string::npos, std::to_string(n)) == 0) return (key = 111 + n), true;
  return false;
}

// The words of a line, split at the blanks of the C locale. Streams would split them the same
// way, but they weigh a third of the browser build.
std::vector<std::string> Words(std::string_view line) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  std::vector<std::string> words;
  for (std::size_t i = line.find_first_not_of(kBlanks); i != std::string_view::npos;) {
    // After the last word the search finds no blank and returns npos; min turns that into the end
    // of the line.
    const std::size_t end = std::min(line.find_first_of(kBlanks, i), line.size());
    words.emplace_back(line.substr(i, end - i));
    i = line.find_first_not_of(kBlanks, end);
  }
  return words;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
  events.clear();
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line(text.data() + start, end - start);
    // Without a final newline, `end` is the text's size and this steps past it, which ends the
    // loop.
    start = end + 1;
    // Blank and comment lines count too, so the number in an error is the line's place in the
    // text.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string> w = Words(line);
    // Words never yields an empty word, so the first character exists. A '#' later in a line is an
    // ordinary word and can make the line fail.
    if (w.empty() || w[0][0] == '#') continue;
    // Emptying the list here means a failed parse never hands back the events read before the bad
    // line.
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      events.clear();
      return false;
    };
    ScriptEvent ev;
    if (w[0] == "key") {
      if (w.size() != 2) return fail("expected 'key N'");
      long long n = 0;
      // Numbers are tried before names, so "key 5" is virtual key 5, not the digit key 5, whose
      // number is 53.
      if (ParseInt(w[1], n)) {
        // Numbers outside the table are keys the game ignores, however large.
        ev.key = n < INT_MIN || n > INT_MAX ? -1 : static_cast<int>(n);
      } else if (!KeyByName(w[1], ev.key)) {
        return fail("unknown key: " + w[1]);
      }
      ev.kind = ScriptEvent::Kind::Key;
    } else if (w[0] == "down" || w[0] == "up") {
      if (w.size() != 4) return fail("expected '" + w[0] + " BUTTON X Y'");
      ev.button = -1;
      for (int b = 0; b < static_cast<int>(kButtonNames.size()); ++b)
        if (w[1] == kButtonNames[b]) ev.button = b;
      if (ev.button < 0) return fail("unknown button: " + w[1]);
      long long x = 0, y = 0;
      if (!ParseInt(w[2], x) || !ParseInt(w[3], y)) return fail("bad coordinates");
      ev.x = ClampCoordinate(x);
      ev.y = ClampCoordinate(y);
      ev.kind = w[0] == "down" ? ScriptEvent::Kind::Down : ScriptEvent::Kind::Up;
    } else if (w[0] == "level") {
      long long n = 0;
      if (w.size() != 2 || !ParseInt(w[1], n)) return fail("expected 'level N', N from 1 to 8");
      if (n < 1 || n > kLevelCount) return fail("no level " + w[1] + ": the levels are 1 to 8");
      ev.key = static_cast<int>(n);
      ev.kind = ScriptEvent::Kind::Level;
    } else if (w[0] == "paint" || w[0] == "notify") {
      if (w.size() != 1) return fail("'" + w[0] + "' takes no arguments");
      ev.kind = w[0] == "paint" ? ScriptEvent::Kind::Paint : ScriptEvent::Kind::Notify;
    } else {
      return fail("unknown event: " + w[0]);
    }
    events.push_back(ev);
  }
  return true;
}

MouseButton ButtonOf(int button) {
  return button == 1 ? MouseButton::Middle : button == 2 ? MouseButton::Right : MouseButton::Left;
}

std::string FormatEvent(const ScriptEvent& ev) {
  switch (ev.kind) {
    case ScriptEvent::Kind::Key:
      // Names come first and the bare number last: 13 gives "key Enter", 77 "key M", 116 "key F5",
      // and -1 "key -1", which ParseScript also reads.
      for (const auto& k : kKeyNames)
        if (k.key == ev.key) return std::string("key ") + k.name;
      if (ev.key >= 'A' && ev.key <= 'Z') return std::string("key ") + static_cast<char>(ev.key);
      if (ev.key >= 112 && ev.key <= 123) return "key F" + std::to_string(ev.key - 111);
      return "key " + std::to_string(ev.key);
    case ScriptEvent::Kind::Down:
    case ScriptEvent::Kind::Up:
      // A button outside 0..2 is written as left, the same fallback as ButtonOf, which also keeps
      // the index inside the array.
      return std::string(ev.kind == ScriptEvent::Kind::Down ? "down " : "up ") +
             kButtonNames[ev.button >= 0 && ev.button <= 2 ? ev.button : 0] + " " +
             std::to_string(ev.x) + " " + std::to_string(ev.y);
    case ScriptEvent::Kind::Paint: return "paint";
    case ScriptEvent::Kind::Notify: return "notify";
    case ScriptEvent::Kind::Level: return "level " + std::to_string(ev.key);
  }
  return "";
}

void ApplyEvent(Game& game, const ScriptEvent& ev) {
  switch (ev.kind) {
    case ScriptEvent::Kind::Key: game.OnKey(ev.key); break;
    case ScriptEvent::Kind::Down: game.OnMouseDown(ButtonOf(ev.button), ev.x, ev.y); break;
    case ScriptEvent::Kind::Up: game.OnMouseUp(ButtonOf(ev.button), ev.x, ev.y); break;
    case ScriptEvent::Kind::Paint: game.Repaint(); break;
    case ScriptEvent::Kind::Notify: game.OnMusicEnded(); break;
    case ScriptEvent::Kind::Level: game.OnLevel(ev.key); break;
  }
}

}  // namespace corv
