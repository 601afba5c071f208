// The JSON form of every mixer-graph node: one Sync function per kind, run
// by a reader (CreateBusFromText, CreateMixerFromText) and by a writer
// (SaveBusSettings, AudioMixer::Save); the kind factories and the
// settings-text envelope.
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

#include <cstdio>
#include <cstring>

#include "foundation/JsonSync.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "database/FieldIds.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioBusObject.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/GraphBuild.h"

namespace soundengine {

using JsonValue = rapidjson::Value;

// What a node's Sync runs over: the syncer of its JSON object and the
// references to other objects. Reading resolves a reference through the
// linked-object list ("sx", a position) or the database ("sid", an object
// id); writing appends the object to `objects` and writes its position.
class TGraphSync {
 public:
  TGraphSync(TSyncer& syncer, const std::vector<TLink>& linked, IGraphDatabase* database)
      : s(syncer), mLinked(&linked), mDatabase(database) {}
  TGraphSync(TSyncer& syncer, std::vector<TLink>& objects) : s(syncer), mObjects(&objects) {}

  TSyncer& s;

  // "sid" (an object id in `sidTable`) wins over `key` (a position in the
  // linked-object list) when reading; a negative `sidTable` allows only the
  // position. Written as the position (-1 for an empty reference).
  void SyncLink(const char* key, TLink& link, int32_t sidTable) {
    if (s.IsSaving()) {
      int32_t position = FindOrAddObjectRef(link);
      s.Sync(key, position);
      return;
    }
    if (sidTable >= 0 && s.Has("sid")) {
      link = TLink();
      if (s.KindOf("sid") != ESyncKind::Integer || !mDatabase) return;
      int32_t id = 0;
      s.Sync("sid", id);
      link = mDatabase->FindObject(sidTable, id);
      return;
    }
    int32_t position = -1;
    s.Sync(key, position, -1);
    link = position >= 0 && static_cast<size_t>(position) < mLinked->size() ? (*mLinked)[static_cast<size_t>(position)]
                                                                             : TLink();
  }

  // The same for a handle: read as the link's object in the database (none
  // without a database), written as its link.
  void SyncLink(const char* key, TPelObjRef& ref, int32_t sidTable) {
    TLink link = ref.GetIdLink();
    SyncLink(key, link, sidTable);
    if (s.IsLoading()) ref = mDatabase ? mDatabase->GetObjectRef(link) : TPelObjRef();
  }

  // Written as the integer 0 or 1; only the JSON integer 1 reads as set.
  void SyncFlag1(const char* key, bool& flag) {
    const bool exact = s.IsSaving() || s.KindOf(key) == ESyncKind::Integer;
    int32_t value = flag ? 1 : 0;
    s.Sync(key, value);
    flag = exact && value == 1;
  }

  // The kind's "type" word: written, not read (the factories read it).
  void SyncType(const char* word) {
    if (s.IsLoading()) return;
    std::string type(word);
    s.Sync("type", type);
  }

  IGraphDatabase* Database() const { return mDatabase; }

 private:
  int32_t FindOrAddObjectRef(const TLink& link) {
    if (link.IsEmpty()) return -1;
    for (size_t i = 0; i < mObjects->size(); ++i)
      if ((*mObjects)[i] == link) return static_cast<int32_t>(i);
    mObjects->push_back(link);
    return static_cast<int32_t>(mObjects->size() - 1);
  }

  const std::vector<TLink>* mLinked = nullptr;
  IGraphDatabase* mDatabase = nullptr;
  std::vector<TLink>* mObjects = nullptr;
};

namespace {

void SyncAutomations(TGraphSync& g, std::vector<std::unique_ptr<BusAutomation>>& automations) {
  TSyncer& s = g.s;
  SyncList(s, "auto", automations, [&](BusAutomation& a) {
    g.SyncLink("sx", a.ValueLink, kValuesTableIndex);
    s.Sync("tid", a.TargetIndex);
    s.Sync("t", a.Target);
    s.Sync("m", a.Mode);
    std::vector<float> keys = a.Curve.Keys(), values = a.Curve.Values();
    s.Sync("c", keys);
    s.Sync("cv", values);
    if (s.IsLoading()) a.Curve.SetLists(std::move(keys), std::move(values));
  });
}

// A document of one array holding one object that `sync` writes, written
// compactly. False (with a log line) when the writer refuses a value.
template <typename F>
bool WriteArrayOfOne(std::string& text, std::vector<TLink>& objects, F sync) {
  rapidjson::Document document(rapidjson::kArrayType);
  JsonValue object(rapidjson::kObjectType);
  {
    TJsonSyncWriter writer(object, document.GetAllocator());
    TGraphSync g(writer, objects);
    sync(g);
  }
  document.PushBack(object, document.GetAllocator());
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

// The "type" word of a settings object; empty when it has none.
std::string ReadTypeWord(const JsonValue& object) {
  auto it = object.FindMember("type");
  if (it == object.MemberEnd() || !it->value.IsString()) return std::string();
  return std::string(it->value.GetString(), it->value.GetStringLength());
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

void AudioBus::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  if (!s.Has("volume")) return;
  s.Sync("volume", Volume);
  s.Sync("pitch", Pitch);
  s.Sync("hpf", Hpf);
  s.Sync("lpf", Lpf);
  if (!s.Has("loops")) return;
  s.Sync("loops", Loops);
  s.Sync("looping", Looping);
}

// ---- sound ----

namespace {
constexpr char kPelPath[] = "pelpath:";
constexpr size_t kPelPathLength = sizeof(kPelPath) - 1;
}  // namespace

void AudioSourceBus::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  g.SyncType("sound");
  if (!s.Has("src")) {
    SourcePath.clear();
  } else {
    std::string path = SourcePath.empty() ? std::string() : kPelPath + SourcePath;
    s.Sync("src", path);
    if (s.IsLoading()) {
      if (path.compare(0, kPelPathLength, kPelPath) == 0) path.erase(0, kPelPathLength);
      SetSource(path);
    }
  }
  AudioBus::Sync(g);
}

// ---- gen ----

void GeneratorBus::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  g.SyncType("gen");
  if (!s.Has("src")) {
    ClassName.clear();
  } else {
    if (s.IsLoading()) SampleRate = 44100;
    s.Sync("src", ClassName);
    if (s.IsLoading()) CreateScriptSource();
  }
  AudioBus::Sync(g);
}

// ---- mix ----

void MixBus::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  g.SyncType("mix");
  if (s.Has("blendtracks")) {
    SyncList(s, "blendtracks", BlendTracks, [&](BlendTrack& track) {
      g.SyncLink("sx", track.ValueLink, kValuesTableIndex);
      SyncList(s, "c", track.Points, [&](BlendPoint& p) {
        s.Sync("id", p.ChildIndex);
        s.Sync("s", p.Start);
        s.Sync("l", p.Length);
        s.Sync("mi", p.FadeIn);
        s.Sync("mo", p.FadeOut);
        s.Sync("bi", p.FadeInPart);
        s.Sync("bo", p.FadeOutPart);
      });
    });
    SyncAutomations(g, Automations);
  }
  AudioBus::Sync(g);
}

// ---- random ----

void RandomBus::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  g.SyncType("random");
  AudioBus::Sync(g);
  if (s.Has("random")) {
    g.SyncFlag1("random", Random);
    g.SyncFlag1("continuous", Continuous);
    s.Sync("ctype", ContinuousType);
    s.Sync("cdelay", ContinuousDelay);
    s.Sync("delay", StartDelay);
    if (s.Has("pitchr")) {
      s.Sync("pitchr", PitchRange);
      s.Sync("volr", VolumeRange);
      s.Sync("dontrp", DontRepeat);
    }
  }
  if (s.IsLoading()) Elapsed = 0;
}

// ---- switch ----

void SwitchBus::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  g.SyncType("switch");
  if (s.Has("sid") || s.Has("sx")) {
    g.SyncLink("sx", SwitchLink, kValuesTableIndex);
    if (s.IsLoading())
      SwitchValue = SwitchLink.GetFloat(fid::ValueFloat);
    s.Sync("cont", ContinuePosition);
    if (s.Has("cfade")) {
      s.Sync("cfade", CrossFade);
      s.Sync("cflen", CrossFadeLength);
    }
  }
  AudioBus::Sync(g);
}

// ---- sync ----

void SyncBus::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  g.SyncType("sync");
  if (s.Has("tracks")) {
    SyncList(s, "tracks", Tracks, [&](SyncTrack& t) {
      s.Sync("p", t.Position);
      s.Sync("l", t.Length);
      s.Sync("s", t.Start);
      s.Sync("i", t.ChildIndex);
      s.Sync("t", t.Tag);
    });
    SyncList(s, "markers", Markers, [&](SyncMarker& m) {
      s.Sync("bar", m.Bar);
      s.Sync("beat", m.Beat);
      s.Sync("len", m.Length);
      s.Sync("id", m.Id);
      s.Sync("bi", m.Extra);
      s.Sync("n", m.Name);
      s.Sync("p", m.Position);
      s.Sync("tar", m.TargetId);
      s.Sync("tem", m.Tempo);
      s.Sync("typ", m.Type);
      // An unconditional marker has no value reference and writes none.
      if (s.IsLoading() || !m.ValueLink.IsEmpty()) g.SyncLink("sx", m.ValueLink, -1);
      if (s.Has("v")) {
        s.Sync("v", m.CompareValue);
        s.Sync("o", m.Operator);
      }
    });
    SyncAutomations(g, Automations);
  }
  AudioBus::Sync(g);
}

// ---- mixers and effects ----

void AudioMixer::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  g.SyncType("mixer");
  if (!s.Has("volume")) return;
  s.Sync("volume", Volume);
  if (s.Has("lpf")) {
    s.Sync("pitch", Pitch);
    s.Sync("lpf", Lpf);
    s.Sync("hpf", Hpf);
  }
  SyncAutomations(g, Automations);
  SyncList(s, "send", Sends, [&](MixerSend& send) {
    g.SyncLink("sx", send.Target, kAudioBussesTableIndex);
    s.Sync("send", send.Level);
    if (s.Has("scale")) s.Sync("scale", send.Scale);
  });
  // The equaliser's run-time effect (EqEffect) and its settings come from
  // the mixer registry; the model keeps the reference, written only when set.
  if (s.IsLoading() || !EqLink.IsEmpty()) g.SyncLink("eq", EqLink, -1);
}

bool AudioMixer::Save(std::string& text, std::vector<TLink>& objects) const {
  // A writer only reads the fields it syncs.
  return WriteArrayOfOne(text, objects, [&](TGraphSync& g) { const_cast<AudioMixer*>(this)->Sync(g); });
}

bool AudioMixer::WriteSettings(std::string& text, std::vector<TLink>& objects) const {
  if (!Save(text, objects)) return false;
  EncodeSettingsText(text);
  return true;
}

namespace {

// A decimal parameter number with an optional leading "-"; reading stops at
// the first other character and saturates at the int32 range.
int32_t ParseParameterNumber(const std::string& text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

void AudioEffect::Sync(TGraphSync& g) {
  TSyncer& s = g.s;
  g.SyncType("effect");
  if (!s.Has("effect")) return;
  s.Sync("effect", EffectType);
  // The settings are a record of parameter numbers (as names) and values.
  std::vector<TSyncNamedNumber> named;
  if (s.IsSaving()) {
    for (const EffectSetting& setting : Settings) {
      char name[16];
      std::snprintf(name, sizeof name, "%d", setting.Parameter);
      named.push_back({name, setting.Value});
    }
  }
  s.Sync("settings", named);
  if (s.IsLoading()) {
    Settings.clear();
    for (const TSyncNamedNumber& n : named) Settings.push_back({ParseParameterNumber(n.name), n.value});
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
  std::unique_ptr<AudioBus> bus = NewBusOfType(ReadTypeWord(document[0]));
  if (!bus) {
    PEL_LOG_WARNING(u"Mixer graph: settings of %s name no kind of audio bus", Wide(what).c_str());
    return nullptr;
  }
  TJsonSyncReader reader(document[0]);
  TGraphSync g(reader, linked, database);
  bus->Sync(g);
  return bus;
}

std::unique_ptr<AudioMixer> CreateMixerFromText(const std::string& json, const std::vector<TLink>& linked,
                                                IGraphDatabase* database, const std::string& what) {
  rapidjson::Document document;
  if (!ParseSettings(json, document, what)) return nullptr;
  std::unique_ptr<AudioMixer> mixer;
  if (ReadTypeWord(document[0]) == "effect")
    mixer = std::make_unique<AudioEffect>();
  else
    mixer = std::make_unique<AudioMixer>();
  TJsonSyncReader reader(document[0]);
  TGraphSync g(reader, linked, database);
  mixer->Sync(g);
  return mixer;
}

bool SaveBusSettings(const AudioBus& bus, std::string& text, std::vector<TLink>& objects) {
  // A writer only reads the fields it syncs.
  if (!WriteArrayOfOne(text, objects, [&](TGraphSync& g) { const_cast<AudioBus&>(bus).Sync(g); })) return false;
  EncodeSettingsText(text);
  return true;
}

}  // namespace soundengine
