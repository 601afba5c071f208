/*
 * Keeps the names of script handlers per event, and turns them together with the object tweens
 * into one text and back. The text is a row of `event:value` pieces separated by `;`, with `,`
 * between list entries, `|` before mouse codes and after tween records, and `#` between the fields
 * of a tween. WriteEventHandlerText and ReadEventHandlerText have to agree on these separators and
 * on the order of the tween fields. The reader builds on Split and the lenient Leading functions,
 * so a malformed record is skipped or read as 0 and does not stop the rest.
 */
#include "game/ScriptEventHandlers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>

#include "database/Pellucine.h"
#include "foundation/TextConvert.h"

namespace {

// The pieces between separators; an empty text gives none, and a final
// separator ends the last piece without starting another.
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
  // The pieces are views into `text` and last only as long as its buffer. "a,,b," gives "a", ""
  // and "b": an empty piece in the middle is kept, one at the end is not.
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Digits up to the first other character, with an optional sign; no digits
// give 0, and a number beyond int32 stops growing at its limit.
int32_t LeadingInt(std::u16string_view text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // The cap is 2147483648, one above INT32_MAX, so that "-2147483648" survives the negation
    // below. The same digits without the sign are clamped to 2147483647. Capping at each digit
    // also keeps the int64 product from overflowing on long input.
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A finite decimal number up to the first character that cannot continue
// it; 0 when none starts the text. Independent of the locale.
double LeadingNumber(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    // from_chars works on char, and a character outside ASCII cannot continue a number, so it ends
    // the copy.
    if (c > 0x7F) break;
    ascii += static_cast<char>(c);
  }
  const char* begin = ascii.data();
  // from_chars accepts a leading minus but not a plus.
  if (!ascii.empty() && ascii[0] == '+') ++begin;
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(begin, ascii.data() + ascii.size(), value);
  // from_chars also parses "inf" and "nan", which isfinite turns into 0. A value out of range
  // reports an error and gives 0 as well.
  return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

// Lists filled by the Register methods hold a name once. One read from text may hold it twice, and
// then a call removes just the first entry.
template <typename List, typename Name>
bool RemoveFirst(List& list, const Name& name) {
  const auto found = std::find(list.begin(), list.end(), name);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

template <typename List, typename Name>
void AppendUnlessPresent(List& list, const Name& name) {
  // A name registered again keeps its first place in the order.
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

void AppendJoined(std::u16string& out, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += u',';
    out += FromUtf8(names[i]);
  }
}

// "#" and the number in "%g".
void AppendNumber(std::u16string& out, double value) {
  char buffer[64];
  out += u'#';
  // %g writes six significant digits, so 1234.5678 is stored as "#1234.57". Large values get an
  // exponent, which LeadingNumber reads.
  const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
  // snprintf returns the length it wanted, or a negative number on failure. The two bounds cover
  // both cases.
  for (int i = 0; i < length && i < static_cast<int>(sizeof buffer); ++i) out += static_cast<char16_t>(buffer[i]);
}

void AppendInt(std::u16string& out, int64_t value) {
  const std::string text = std::to_string(value);
  out.append(text.begin(), text.end());
}

void AppendTween(std::u16string& out, const ObjectTween& entry) {
  // A record has nine fields: target, field id, x from, x to, duration, easing number, x elapsed,
  // y from, y to. "(3,12)#40#0#100#500#2#125#0#50|" is object 12 of table 3, field 40, x from 0 to
  // 100 and y from 0 to 50, with 125 of 500 elapsed. Duration, easing and elapsed are taken from x
  // and serve both axes.
  const TLink& link = entry.target.GetIdLink();
  out += u'(';
  AppendInt(out, link.tableIndex);
  out += u',';
  AppendInt(out, link.objectId);
  out += u")#";
  AppendInt(out, entry.fieldId);
  for (double value : {entry.x.GetFrom(), entry.x.GetTo(), entry.x.GetDuration()}) AppendNumber(out, value);
  out += u'#';
  AppendInt(out, EasingNumberOf(entry.x.GetEasing()));
  for (double value : {entry.x.GetElapsed(), entry.y.GetFrom(), entry.y.GetTo()}) AppendNumber(out, value);
  out += u'|';
}

// "(table,id)" exactly; table -1 is the Game object, (-1,-1) the empty one,
// which names nothing.
bool ResolveTweenTarget(std::u16string_view text, TPellucine& database, TPelObjRef& target) {
  // Five characters is the shortest valid form, as in "(1,2)".
  if (text.size() < 5 || text.front() != u'(' || text.back() != u')') return false;
  const std::vector<std::u16string_view> parts = Split(text.substr(1, text.size() - 2), u',');
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return false;
  // The text has the table first, but TLink takes the object id first.
  const TLink link(LeadingInt(parts[1]), LeadingInt(parts[0]));
  if (link.tableIndex == -1) {
    if (link.objectId == -1) return false;
    target = database.GetGame();
    return !target.IsEmpty();
  }
  return database.ResolveLink(link, target, false) && !target.IsEmpty();
}

void ReadTweens(std::u16string_view value, TPellucine& database, std::vector<ObjectTween>& tweens) {
  tweens.clear();
  for (std::u16string_view record : Split(value, u'|')) {
    const std::vector<std::u16string_view> fields = Split(record, u'#');
    // AppendTween writes nine fields; a shorter record is dropped, and extra fields are ignored.
    if (fields.size() < 9) continue;
    ObjectTween entry;
    // A tween whose object cannot be resolved is left out, so the list holds no entry without a
    // target.
    if (!ResolveTweenTarget(fields[0], database, entry.target)) continue;
    entry.fieldId = LeadingInt(fields[1]);
    const EasingFunction easing = EasingFunctionByNumber(LeadingInt(fields[5]));
    const double duration = LeadingNumber(fields[4]);
    entry.x.Init(LeadingNumber(fields[2]), LeadingNumber(fields[3]), duration, easing, false, false);
    entry.y.Init(LeadingNumber(fields[7]), LeadingNumber(fields[8]), duration, easing, false, false);
    tweens.push_back(entry);
    // The tweens advance in float steps: never past the duration.
    const double elapsed = std::min({LeadingNumber(fields[6]), tweens.back().x.GetDuration(),
                                     static_cast<double>(std::numeric_limits<float>::max())});
    // An elapsed of 0 or less leaves both tweens at their start. Otherwise a single step replays
    // the whole time: a stored 900 with a duration of 500 advances both by 500. The float maximum
    // in the min above keeps the cast within range.
    if (elapsed > 0.0) {
      tweens.back().x.Update(static_cast<float>(elapsed));
      tweens.back().y.Update(static_cast<float>(elapsed));
    }
  }
}

}  // namespace

// ---- the registry ----

void TScriptEventHandlers::RegisterMainLoop(const std::string& name) { AppendUnlessPresent(mainLoop, name); }

void TScriptEventHandlers::RegisterActionArea(const std::string& name) { AppendUnlessPresent(actionArea, name); }

void TScriptEventHandlers::RegisterMouse(const std::u16string& name, const std::vector<int32_t>& codes) {
  for (const TMouseEventHandler& handler : mouse) {
    // A second registration under the same name is ignored along with its codes. To change the
    // codes, unregister the name first.
    if (handler.name == name) return;
  }
  mouse.push_back({name, codes});
}

void TScriptEventHandlers::RegisterKey(const std::u16string& name) { AppendUnlessPresent(key, name); }

void TScriptEventHandlers::RegisterEngine(const std::u16string& name) {
  // Engine names are stored as UTF-8 but arrive as UTF-16, so each stored name is converted for
  // the comparison. UnregisterEngine compares the same way.
  for (const std::string& present : engine) {
    if (FromUtf8(present) == name) return;
  }
  engine.push_back(ToUtf8(name));
}

// Like the other Unregister methods, it answers whether the name was present; an unknown name
// changes nothing.
bool TScriptEventHandlers::UnregisterMainLoop(const std::string& name) { return RemoveFirst(mainLoop, name); }

bool TScriptEventHandlers::UnregisterActionArea(const std::string& name) { return RemoveFirst(actionArea, name); }

bool TScriptEventHandlers::UnregisterMouse(const std::u16string& name) {
  const auto found = std::find_if(mouse.begin(), mouse.end(),
                                  [&](const TMouseEventHandler& handler) { return handler.name == name; });
  if (found == mouse.end()) return false;
  mouse.erase(found);
  return true;
}

bool TScriptEventHandlers::UnregisterKey(const std::u16string& name) { return RemoveFirst(key, name); }

bool TScriptEventHandlers::UnregisterEngine(const std::u16string& name) {
  const auto found = std::find_if(engine.begin(), engine.end(),
                                  [&](const std::string& present) { return FromUtf8(present) == name; });
  if (found == engine.end()) return false;
  engine.erase(found);
  return true;
}

// ---- the text form ----

int32_t EasingNumberOf(EasingFunction easing) {
  // Searches backwards from function to number. If two numbers share a function the lower one is
  // returned, and a function not in the table becomes 0.
  for (int32_t number = 0; number < kEasingCount; ++number) {
    if (EasingFunctionByNumber(number) == easing) return number;
  }
  return 0;
}

std::u16string WriteEventHandlerText(const TScriptEventHandlers& handlers, const std::vector<ObjectTween>& tweens) {
  // Every event key is written even when its value is empty; the reader skips such pieces.
  std::u16string out = u"mainLoop:";
  AppendJoined(out, handlers.mainLoop);
  out += u";mouseEvent:";
  for (size_t i = 0; i < handlers.mouse.size(); ++i) {
    if (i > 0) out += u',';
    out += handlers.mouse[i].name;
    if (handlers.mouse[i].codes.empty()) out += u'|';
    for (int32_t code : handlers.mouse[i].codes) {
      out += u'|';
      AppendInt(out, code);
    }
  }
  out += u";keyEvent:";
  for (size_t i = 0; i < handlers.key.size(); ++i) {
    if (i > 0) out += u',';
    out += handlers.key[i];
  }
  out += u";engineEvent:";
  AppendJoined(out, handlers.engine);
  out += u";actionArea:";
  AppendJoined(out, handlers.actionArea);
  // The animation and text events hold a single name each, so these values are written, and later
  // read, without splitting at commas.
  out += u";animationStarted:" + handlers.animationStarted;
  out += u";animationStopped:" + handlers.animationStopped;
  out += u";textStarted:" + handlers.textStarted;
  out += u";textStopped:" + handlers.textStopped;
  out += u";objtweens:";
  for (const ObjectTween& entry : tweens) {
    // A record has no field for looping, so looping tweens are left out of the text.
    if (!entry.x.IsLooping()) AppendTween(out, entry);
  }
  return out;
}

void ReadEventHandlerText(std::u16string_view text, TPellucine& database, TScriptEventHandlers& handlers,
                          std::vector<ObjectTween>& tweens) {
  // The pieces may come in any order and unknown events are ignored. If an event occurs twice, the
  // later value replaces the earlier one.
  for (std::u16string_view piece : Split(text, u';')) {
    const std::vector<std::u16string_view> parts = Split(piece, u':');
    // "keyEvent:" splits into one part, since a final separator starts no new piece, and is
    // skipped here before anything is cleared. An event without a value thus leaves the caller's
    // handlers or tweens as they were passed in. A value that itself contains `:` is skipped too,
    // unless the colon only ends it.
    if (parts.size() != 2 || parts[1].empty()) continue;
    const std::u16string_view event = parts[0];
    const std::u16string_view value = parts[1];
    if (event == u"mainLoop" || event == u"engineEvent" || event == u"actionArea") {
      std::vector<std::string>& list =
          event == u"mainLoop" ? handlers.mainLoop : (event == u"engineEvent" ? handlers.engine : handlers.actionArea);
      list.clear();
      for (std::u16string_view name : Split(value, u',')) list.push_back(ToUtf8(name));
    } else if (event == u"keyEvent") {
      handlers.key.clear();
      for (std::u16string_view name : Split(value, u',')) handlers.key.emplace_back(name);
    } else if (event == u"mouseEvent") {
      handlers.mouse.clear();
      for (std::u16string_view record : Split(value, u',')) {
        const std::vector<std::u16string_view> fields = Split(record, u'|');
        if (fields.size() < 2) continue;
        TMouseEventHandler handler{std::u16string(fields[0]), {}};
        // "click|1|4" gives the name "click" and the codes 1 and 4; a code without leading digits
        // becomes 0.
        for (size_t i = 1; i < fields.size(); ++i) handler.codes.push_back(LeadingInt(fields[i]));
        handlers.mouse.push_back(std::move(handler));
      }
    } else if (event == u"animationStarted") {
      handlers.animationStarted = value;
    } else if (event == u"animationStopped") {
      handlers.animationStopped = value;
    } else if (event == u"textStarted") {
      handlers.textStarted = value;
    } else if (event == u"textStopped") {
      handlers.textStopped = value;
    } else if (event == u"objtweens") {
      ReadTweens(value, database, tweens);
    }
  }
}
