// The JSON form of every mixer-graph node: readers (Load), writers (Save), the
// kind factories and the settings-text envelope.
//
// Readers never trust the text: a missing member, or a member of another
// JSON type than its key expects, reads as the key's absent value (0, false
// or empty), numbers are clamped into the range of the field they fill, and
// a position that is not inside the linked-object list leaves the reference
// empty.

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioBusObject.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/GraphBuild.h"

namespace soundengine {

using JsonValue = rapidjson::Value;
using JsonAllocator = rapidjson::Document::AllocatorType;

struct JsonIn {
  const JsonValue& object;
};

struct JsonOut {
  JsonValue& object;
  JsonAllocator& allocator;
};

namespace {

// ---- reading ----

const JsonValue* Member(const JsonValue& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

bool Has(const JsonIn& in, const char* name) { return Member(in.object, name) != nullptr; }

float ToFloat(double value) {
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

int32_t ToInt32(const JsonValue& v) {
  if (v.IsInt()) return v.GetInt();
  if (!v.IsNumber()) return 0;
  const double d = v.GetDouble();  // fractional or out-of-range integers
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

double ReadNumber(const JsonIn& in, const char* name) {
  const JsonValue* v = Member(in.object, name);
  return v && v->IsNumber() ? v->GetDouble() : 0.0;
}

float ReadFloat(const JsonIn& in, const char* name) { return ToFloat(ReadNumber(in, name)); }

int32_t ReadInt(const JsonIn& in, const char* name) {
  const JsonValue* v = Member(in.object, name);
  return v ? ToInt32(*v) : 0;
}

bool ReadBool(const JsonIn& in, const char* name) {
  const JsonValue* v = Member(in.object, name);
  return v && v->IsTrue();
}

// Only the JSON integer 1 counts as set.
bool ReadFlag1(const JsonIn& in, const char* name) {
  const JsonValue* v = Member(in.object, name);
  return v && v->IsInt() && v->GetInt() == 1;
}

std::string ReadString(const JsonIn& in, const char* name) {
  const JsonValue* v = Member(in.object, name);
  if (!v || !v->IsString()) return std::string();
  return std::string(v->GetString(), v->GetStringLength());
}

const JsonValue* ReadArray(const JsonIn& in, const char* name) {
  const JsonValue* v = Member(in.object, name);
  return v && v->IsArray() ? v : nullptr;
}

// A position in the linked-object list; anything but a number names none.
int32_t ReadPosition(const JsonIn& in, const char* name) {
  const JsonValue* v = Member(in.object, name);
  return v && v->IsNumber() ? ToInt32(*v) : -1;
}

TLink LinkAt(const std::vector<TLink>& linked, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= linked.size()) return TLink();
  return linked[static_cast<size_t>(position)];
}

// "sid" (an object id in `sidTable`) wins over "sx" (a position in the
// linked-object list); a negative `sidTable` allows only "sx".
TLink ReadLink(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database,
               int32_t sidTable, const char* positionKey = "sx") {
  if (sidTable >= 0) {
    if (const JsonValue* sid = Member(in.object, "sid")) {
      if (!sid->IsInt() || !database) return TLink();
      return database->FindObject(sidTable, sid->GetInt());
    }
  }
  return LinkAt(linked, ReadPosition(in, positionKey));
}

std::vector<float> ReadFloatArray(const JsonIn& in, const char* name) {
  std::vector<float> out;
  if (const JsonValue* a = ReadArray(in, name)) {
    out.reserve(a->Size());
    for (const JsonValue& v : a->GetArray()) out.push_back(v.IsNumber() ? ToFloat(v.GetDouble()) : 0.0f);
  }
  return out;
}

// Calls `each` for every object element of the array member `name`.
template <typename F>
void ForEachObject(const JsonIn& in, const char* name, F each) {
  if (const JsonValue* a = ReadArray(in, name)) {
    for (const JsonValue& v : a->GetArray())
      if (v.IsObject()) each(JsonIn{v});
  }
}

std::unique_ptr<BusAutomation> ReadAutomation(const JsonIn& in, const std::vector<TLink>& linked,
                                              IGraphDatabase* database) {
  auto a = std::make_unique<BusAutomation>();
  a->ValueLink = ReadLink(in, linked, database, kValuesTableIndex);
  a->TargetIndex = ReadInt(in, "tid");
  a->Target = ReadInt(in, "t");
  a->Mode = ReadInt(in, "m");
  a->Curve.Keys = ReadFloatArray(in, "c");
  a->Curve.Values = ReadFloatArray(in, "cv");
  return a;
}

void ReadAutomations(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database,
                     std::vector<std::unique_ptr<BusAutomation>>& out) {
  out.clear();
  ForEachObject(in, "auto", [&](const JsonIn& a) { out.push_back(ReadAutomation(a, linked, database)); });
}

// ---- writing ----

int32_t FindOrAddObjectRef(const TLink& link, std::vector<TLink>& objects) {
  if (link.IsEmpty()) return -1;
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i] == link) return static_cast<int32_t>(i);
  objects.push_back(link);
  return static_cast<int32_t>(objects.size() - 1);
}

void Put(JsonOut& out, const char* name, JsonValue value) {
  out.object.AddMember(rapidjson::StringRef(name), value, out.allocator);
}
void PutNumber(JsonOut& out, const char* name, double value) { Put(out, name, JsonValue(value)); }
void PutInt(JsonOut& out, const char* name, int32_t value) { Put(out, name, JsonValue(value)); }
void PutBool(JsonOut& out, const char* name, bool value) { Put(out, name, JsonValue(value)); }
void PutString(JsonOut& out, const char* name, const std::string& value) {
  Put(out, name, JsonValue(value.data(), static_cast<rapidjson::SizeType>(value.size()), out.allocator));
}
void PutLink(JsonOut& out, const char* name, const TLink& link, std::vector<TLink>& objects) {
  PutInt(out, name, FindOrAddObjectRef(link, objects));
}
void PutFloatArray(JsonOut& out, const char* name, const std::vector<float>& values) {
  JsonValue a(rapidjson::kArrayType);
  for (float v : values) a.PushBack(JsonValue(static_cast<double>(v)), out.allocator);
  Put(out, name, std::move(a));
}

// Builds an object with `fill` and appends it to `array`.
template <typename F>
void PushObject(JsonValue& array, JsonAllocator& allocator, F fill) {
  JsonValue object(rapidjson::kObjectType);
  JsonOut out{object, allocator};
  fill(out);
  array.PushBack(object, allocator);
}

void PutAutomations(JsonOut& out, const std::vector<std::unique_ptr<BusAutomation>>& automations,
                    std::vector<TLink>& objects) {
  JsonValue array(rapidjson::kArrayType);
  for (const auto& a : automations) {
    PushObject(array, out.allocator, [&](JsonOut& o) {
      PutLink(o, "sx", a->ValueLink, objects);
      PutInt(o, "tid", a->TargetIndex);
      PutInt(o, "t", a->Target);
      PutInt(o, "m", a->Mode);
      PutFloatArray(o, "c", a->Curve.Keys);
      PutFloatArray(o, "cv", a->Curve.Values);
    });
  }
  Put(out, "auto", std::move(array));
}

void PutType(JsonOut& out, const char* word) {
  Put(out, "type", JsonValue(rapidjson::StringRef(word)));
}

// A document of one array holding one object filled by `fill`, written
// compactly. False (with a log line) when the writer refuses a value.
template <typename F>
bool WriteArrayOfOne(std::string& text, F fill) {
  rapidjson::Document document(rapidjson::kArrayType);
  PushObject(document, document.GetAllocator(), fill);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  if (!document.Accept(writer)) {
    PEL_LOG_ERROR(u"Mixer graph: a node's settings could not be written as JSON");
    text.clear();
    return false;
  }
  text.assign(buffer.GetString(), buffer.GetSize());
  return true;
}

// ---- factories ----

std::u16string Wide(const std::string& utf8) { return FromUtf8(utf8); }

bool ParseSettings(const std::string& json, rapidjson::Document& document, const std::string& what) {
  // The iterative parser accepts exactly what the recursive one does but
  // keeps deeply nested input off the call stack.
  document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (document.HasParseError()) {
    PEL_LOG_WARNING(u"Mixer graph: settings of %s are not valid JSON (%s at offset %d)",
                    Wide(what).c_str(), Wide(rapidjson::GetParseError_En(document.GetParseError())).c_str(),
                    static_cast<int>(document.GetErrorOffset()));
    return false;
  }
  if (!document.IsArray() || document.Empty() || !document[0].IsObject()) {
    PEL_LOG_WARNING(u"Mixer graph: settings of %s are not an array starting with an object",
                    Wide(what).c_str());
    return false;
  }
  return true;
}

std::unique_ptr<AudioBus> NewBusOfType(const std::string& type) {
  if (type == "mix") return std::make_unique<MixBus>();
  if (type == "sound") return std::make_unique<AudioSourceBus>();
  if (type == "sync") return std::make_unique<SyncBus>();
  if (type == "random") return std::make_unique<RandomBus>();
  if (type == "switch") return std::make_unique<SwitchBus>();
  if (type == "gen") return std::make_unique<GeneratorBus>();
  return nullptr;
}

}  // namespace

// ---- common bus keys ----

void AudioBus::Save(JsonOut& out, std::vector<TLink>&) const {
  PutNumber(out, "volume", Volume);
  PutNumber(out, "pitch", Pitch);
  PutNumber(out, "hpf", Hpf);
  PutNumber(out, "lpf", Lpf);
  PutInt(out, "loops", Loops);
  PutBool(out, "looping", Looping);
}

void AudioBus::Load(const JsonIn& in, const std::vector<TLink>&, IGraphDatabase*) {
  if (!Has(in, "volume")) return;
  Volume = ReadFloat(in, "volume");
  Pitch = ReadFloat(in, "pitch");
  Hpf = ReadFloat(in, "hpf");
  Lpf = ReadFloat(in, "lpf");
  if (!Has(in, "loops")) return;
  Loops = ReadInt(in, "loops");
  Looping = ReadBool(in, "looping");
}

// ---- sound ----

namespace {
constexpr char kPelPath[] = "pelpath:";
constexpr size_t kPelPathLength = sizeof(kPelPath) - 1;
}  // namespace

void AudioSourceBus::Save(JsonOut& out, std::vector<TLink>& objects) const {
  PutType(out, "sound");
  PutString(out, "src", SourcePath.empty() ? std::string() : kPelPath + SourcePath);
  AudioBus::Save(out, objects);
}

void AudioSourceBus::Load(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database) {
  AudioBus::Load(in, linked, database);
  if (!Has(in, "src")) {
    SourcePath.clear();
    return;
  }
  std::string path = ReadString(in, "src");
  if (path.compare(0, kPelPathLength, kPelPath) == 0) path.erase(0, kPelPathLength);
  SetSource(path);
}

// ---- gen ----

void GeneratorBus::Save(JsonOut& out, std::vector<TLink>& objects) const {
  PutType(out, "gen");
  PutString(out, "src", ClassName);
  AudioBus::Save(out, objects);
}

void GeneratorBus::Load(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database) {
  AudioBus::Load(in, linked, database);
  if (!Has(in, "src")) {
    ClassName.clear();
    return;
  }
  SampleRate = 44100;
  ClassName = ReadString(in, "src");
}

// ---- mix ----

void MixBus::Save(JsonOut& out, std::vector<TLink>& objects) const {
  PutType(out, "mix");
  JsonValue tracks(rapidjson::kArrayType);
  for (const auto& t : BlendTracks) {
    PushObject(tracks, out.allocator, [&](JsonOut& o) {
      PutLink(o, "sx", t->ValueLink, objects);
      JsonValue points(rapidjson::kArrayType);
      for (const BlendPoint& p : t->Points) {
        PushObject(points, o.allocator, [&](JsonOut& po) {
          PutInt(po, "id", p.ChildIndex);
          PutNumber(po, "s", p.Start);
          PutNumber(po, "l", p.Length);
          PutBool(po, "mi", p.FadeIn);
          PutBool(po, "mo", p.FadeOut);
          PutNumber(po, "bi", p.FadeInPart);
          PutNumber(po, "bo", p.FadeOutPart);
        });
      }
      Put(o, "c", std::move(points));
    });
  }
  Put(out, "blendtracks", std::move(tracks));
  PutAutomations(out, Automations, objects);
  AudioBus::Save(out, objects);
}

void MixBus::Load(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database) {
  if (Has(in, "blendtracks")) {
    BlendTracks.clear();
    ForEachObject(in, "blendtracks", [&](const JsonIn& t) {
      auto track = std::make_unique<BlendTrack>();
      track->ValueLink = ReadLink(t, linked, database, kValuesTableIndex);
      ForEachObject(t, "c", [&](const JsonIn& p) {
        BlendPoint point;
        point.ChildIndex = ReadInt(p, "id");
        point.Start = ReadFloat(p, "s");
        point.Length = ReadFloat(p, "l");
        point.FadeIn = ReadBool(p, "mi");
        point.FadeOut = ReadBool(p, "mo");
        point.FadeInPart = ReadFloat(p, "bi");
        point.FadeOutPart = ReadFloat(p, "bo");
        track->Points.push_back(point);
      });
      BlendTracks.push_back(std::move(track));
    });
    ReadAutomations(in, linked, database, Automations);
  }
  AudioBus::Load(in, linked, database);
}

// ---- random ----

void RandomBus::Save(JsonOut& out, std::vector<TLink>& objects) const {
  PutType(out, "random");
  AudioBus::Save(out, objects);
  PutInt(out, "random", Random ? 1 : 0);
  PutInt(out, "continuous", Continuous ? 1 : 0);
  PutInt(out, "ctype", ContinuousType);
  PutNumber(out, "cdelay", ContinuousDelay);
  PutNumber(out, "delay", StartDelay);
  PutNumber(out, "pitchr", PitchRange);
  PutNumber(out, "volr", VolumeRange);
  PutInt(out, "dontrp", DontRepeat);
}

void RandomBus::Load(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database) {
  if (Has(in, "random")) {
    Random = ReadFlag1(in, "random");
    Continuous = ReadFlag1(in, "continuous");
    ContinuousType = ReadInt(in, "ctype");
    ContinuousDelay = ReadNumber(in, "cdelay");
    StartDelay = ReadNumber(in, "delay");
    if (Has(in, "pitchr")) {
      PitchRange = ReadNumber(in, "pitchr");
      VolumeRange = ReadNumber(in, "volr");
      DontRepeat = ReadInt(in, "dontrp");
    }
  }
  AudioBus::Load(in, linked, database);
  Elapsed = 0;
}

// ---- switch ----

void SwitchBus::Save(JsonOut& out, std::vector<TLink>& objects) const {
  PutType(out, "switch");
  PutLink(out, "sx", SwitchLink, objects);
  PutBool(out, "cont", ContinuePosition);
  PutBool(out, "cfade", CrossFade);
  PutInt(out, "cflen", CrossFadeLength);
  AudioBus::Save(out, objects);
}

void SwitchBus::Load(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database) {
  if (Has(in, "sid") || Has(in, "sx")) {
    SwitchLink = ReadLink(in, linked, database, kValuesTableIndex);
    SwitchValue = (!SwitchLink.IsEmpty() && database) ? database->GetValueFloat(SwitchLink) : 0.0f;
    ContinuePosition = ReadBool(in, "cont");
    if (Has(in, "cfade")) {
      CrossFade = ReadBool(in, "cfade");
      CrossFadeLength = ReadInt(in, "cflen");
    }
  }
  AudioBus::Load(in, linked, database);
}

// ---- sync ----

void SyncBus::Save(JsonOut& out, std::vector<TLink>& objects) const {
  PutType(out, "sync");
  JsonValue tracks(rapidjson::kArrayType);
  for (const SyncTrack& t : Tracks) {
    PushObject(tracks, out.allocator, [&](JsonOut& o) {
      PutNumber(o, "p", t.Position);
      PutNumber(o, "l", t.Length);
      PutNumber(o, "s", t.Start);
      PutInt(o, "i", t.ChildIndex);
      PutInt(o, "t", t.Tag);
    });
  }
  Put(out, "tracks", std::move(tracks));
  JsonValue markers(rapidjson::kArrayType);
  for (const SyncMarker& m : Markers) {
    PushObject(markers, out.allocator, [&](JsonOut& o) {
      PutInt(o, "bar", m.Bar);
      PutInt(o, "beat", m.Beat);
      PutNumber(o, "len", m.Length);
      PutInt(o, "id", m.Id);
      PutInt(o, "bi", m.Extra);
      PutString(o, "n", m.Name);
      PutNumber(o, "p", m.Position);
      PutInt(o, "tar", m.TargetId);
      PutInt(o, "tem", m.Tempo);
      PutInt(o, "typ", m.Type);
      if (!m.ValueLink.IsEmpty()) PutLink(o, "sx", m.ValueLink, objects);
      PutInt(o, "v", m.CompareValue);
      PutInt(o, "o", m.Operator);
    });
  }
  Put(out, "markers", std::move(markers));
  PutAutomations(out, Automations, objects);
  AudioBus::Save(out, objects);
}

void SyncBus::Load(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database) {
  if (Has(in, "tracks")) {
    Tracks.clear();
    ForEachObject(in, "tracks", [&](const JsonIn& t) {
      SyncTrack track;
      track.Position = ReadNumber(t, "p");
      track.Length = ReadNumber(t, "l");
      track.Start = ReadNumber(t, "s");
      track.ChildIndex = ReadInt(t, "i");
      track.Tag = ReadInt(t, "t");
      Tracks.push_back(track);
    });
    Markers.clear();
    ForEachObject(in, "markers", [&](const JsonIn& m) {
      SyncMarker marker;
      marker.Bar = ReadInt(m, "bar");
      marker.Beat = ReadInt(m, "beat");
      marker.Length = ReadNumber(m, "len");
      marker.Id = ReadInt(m, "id");
      marker.Extra = ReadInt(m, "bi");
      marker.Name = ReadString(m, "n");
      marker.Position = ReadNumber(m, "p");
      marker.TargetId = ReadInt(m, "tar");
      marker.Tempo = ReadInt(m, "tem");
      marker.Type = ReadInt(m, "typ");
      marker.ValueLink = ReadLink(m, linked, database, -1);
      if (Has(m, "v")) {
        marker.CompareValue = ReadInt(m, "v");
        marker.Operator = ReadInt(m, "o");
      }
      Markers.push_back(std::move(marker));
    });
    ReadAutomations(in, linked, database, Automations);
  }
  AudioBus::Load(in, linked, database);
}

// ---- mixers and effects ----

bool AudioMixer::Save(std::string& text, std::vector<TLink>& objects) const {
  return WriteArrayOfOne(text, [&](JsonOut& out) {
    PutType(out, "mixer");
    PutNumber(out, "volume", Volume);
    PutNumber(out, "pitch", Pitch);
    PutNumber(out, "lpf", Lpf);
    PutNumber(out, "hpf", Hpf);
    PutAutomations(out, Automations, objects);
    JsonValue sends(rapidjson::kArrayType);
    for (const auto& s : Sends) {
      PushObject(sends, out.allocator, [&](JsonOut& o) {
        PutLink(o, "sx", s->Target, objects);
        PutNumber(o, "send", s->Level);
        PutNumber(o, "scale", s->Scale);
      });
    }
    Put(out, "send", std::move(sends));
    if (!EqLink.IsEmpty()) PutLink(out, "eq", EqLink, objects);
  });
}

void AudioMixer::Load(const JsonIn& in, const std::vector<TLink>& linked, IGraphDatabase* database) {
  if (!Has(in, "volume")) return;
  Volume = ReadFloat(in, "volume");
  if (Has(in, "lpf")) {
    Pitch = ReadFloat(in, "pitch");
    Lpf = ReadFloat(in, "lpf");
    Hpf = ReadFloat(in, "hpf");
  }
  ReadAutomations(in, linked, database, Automations);
  Sends.clear();
  ForEachObject(in, "send", [&](const JsonIn& s) {
    auto send = std::make_unique<MixerSend>();
    send->Target = ReadLink(s, linked, database, kAudioBussesTableIndex);
    send->Level = ReadFloat(s, "send");
    send->Scale = Has(s, "scale") ? ReadFloat(s, "scale") : 1.0f;
    Sends.push_back(std::move(send));
  });
  // The equaliser's run-time effect (EqEffect) and its settings come from
  // the mixer registry; the model keeps the reference.
  EqLink = LinkAt(linked, ReadPosition(in, "eq"));
}

bool AudioMixer::WriteSettings(std::string& text, std::vector<TLink>& objects) const {
  if (!Save(text, objects)) return false;
  EncodeSettingsText(text);
  return true;
}

bool AudioEffect::Save(std::string& text, std::vector<TLink>&) const {
  return WriteArrayOfOne(text, [&](JsonOut& out) {
    PutType(out, "effect");
    PutInt(out, "effect", EffectType);
    JsonValue settings(rapidjson::kObjectType);
    for (const EffectSetting& s : Settings) {
      char name[16];
      std::snprintf(name, sizeof name, "%d", s.Parameter);
      settings.AddMember(JsonValue(name, static_cast<rapidjson::SizeType>(std::strlen(name)), out.allocator),
                         JsonValue(static_cast<double>(s.Value)), out.allocator);
    }
    Put(out, "settings", std::move(settings));
  });
}

namespace {

// A decimal parameter number with an optional leading "-"; reading stops at
// the first other character and saturates at the int32 range.
int32_t ParseParameterNumber(const char* text, size_t length) {
  size_t i = 0;
  const bool negative = length > 0 && text[0] == '-';
  if (negative) i = 1;
  int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

void AudioEffect::Load(const JsonIn& in, const std::vector<TLink>&, IGraphDatabase*) {
  if (!Has(in, "effect")) return;
  EffectType = ReadInt(in, "effect");
  Settings.clear();
  const JsonValue* settings = Member(in.object, "settings");
  if (!settings || !settings->IsObject()) return;
  for (const auto& m : settings->GetObject()) {
    EffectSetting s;
    s.Parameter = ParseParameterNumber(m.name.GetString(), m.name.GetStringLength());
    s.Value = m.value.IsNumber() ? ToFloat(m.value.GetDouble()) : 0.0f;
    Settings.push_back(s);
  }
}

// ---- envelope ----

std::string DecodeSettingsText(std::u16string_view stored) {
  std::u16string text(stored);
  for (char16_t& c : text)
    if (c == u'\'') c = u'"';
  for (char16_t& c : text)
    if (c == u'`') c = u'\'';
  return ToUtf8(text);
}

void EncodeSettingsText(std::string& json) {
  for (char& c : json) {
    if (c == '"')
      c = '\'';
    else if (c == '\'')
      c = '`';
  }
}

std::unique_ptr<AudioBus> CreateBusFromText(const std::string& json, const std::vector<TLink>& linked,
                                            IGraphDatabase* database, const std::string& what) {
  rapidjson::Document document;
  if (!ParseSettings(json, document, what)) return nullptr;
  const JsonIn in{document[0]};
  std::unique_ptr<AudioBus> bus;
  if (const JsonValue* type = Member(in.object, "type"); type && type->IsString())
    bus = NewBusOfType(std::string(type->GetString(), type->GetStringLength()));
  if (!bus) {
    PEL_LOG_WARNING(u"Mixer graph: settings of %s name no kind of audio bus", Wide(what).c_str());
    return nullptr;
  }
  bus->Load(in, linked, database);
  return bus;
}

std::unique_ptr<AudioMixer> CreateMixerFromText(const std::string& json, const std::vector<TLink>& linked,
                                                IGraphDatabase* database, const std::string& what) {
  rapidjson::Document document;
  if (!ParseSettings(json, document, what)) return nullptr;
  const JsonIn in{document[0]};
  std::unique_ptr<AudioMixer> mixer;
  if (ReadString(in, "type") == "effect")
    mixer = std::make_unique<AudioEffect>();
  else
    mixer = std::make_unique<AudioMixer>();
  mixer->Load(in, linked, database);
  return mixer;
}

bool SaveBusSettings(const AudioBus& bus, std::string& text, std::vector<TLink>& objects) {
  if (!WriteArrayOfOne(text, [&](JsonOut& out) { bus.Save(out, objects); })) return false;
  EncodeSettingsText(text);
  return true;
}

}  // namespace soundengine
