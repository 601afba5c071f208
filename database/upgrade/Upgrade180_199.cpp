// Project-data upgrade, the steps for data versions 179 to 198 and the
// closing check: build rules from the old composed-file settings, walk steps
// scaled by frame pauses, condition lists, volumes in decibels, audio-bus
// settings, particle components and package paths of components.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "database/AudioBusUpgrade.h"
#include "database/Pellucine.h"
#include "database/internal/UpgradeSteps.h"
#include "foundation/Log.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"

namespace pel_upgrade {
namespace {

void Step180(TPellucine& db) {
  TObj* game = Game(db);
  struct TCategory {
    int32_t countField;
    int32_t pathField;
    const char* prefix;
    const char* partSuffix;  // when the files come in several parts
    const char* suffix;
  };
  static const TCategory kCategories[] = {
      {fid::GameMovieComposedFiles, fid::GameMovieComposedFile, "\\eActionParts(VActionPartCommand=66);", ".pv<3c>", ";copy"},
      {fid::GameSceneComposedFiles, fid::GameSceneComposedFile, "\\eScenes;", ".ps<3i>", ""},
      {fid::GameCharacterComposedFiles, fid::GameCharacterComposedFile, "\\eCharacters;", ".pc<3i>", ""},
      {fid::GameInterfaceComposedFiles, fid::GameInterfaceComposedFile, "\\eInterfaces;", ".pc<3i>", ""},
      {fid::GameGameComposedFiles, fid::GameGameComposedFile, "\\eObjects;", ".pi<3i>", ""},
  };
  TStringList rules;
  // A count of zero or less gives no rule. With path Data, a scene count of 1 gives \eScenes;Data
  // and a count of 3 gives the same with .ps<3i> appended.
  for (const TCategory& c : kCategories) {
    const int32_t count = game->GetInt(c.countField);
    if (count <= 0) continue;
    std::string rule = c.prefix + ToUtf8(game->GetPath(c.pathField));
    if (count > 1) rule += c.partSuffix;
    rule += c.suffix;
    rules.emplace_back(rule.c_str());
  }
  rules.emplace_back("\\eGame;<Main.pel>");
  game->SetStringList(fid::GameBuildRules, rules, ENotifyMode::IfChanged);
}

// Each walk step is scaled by the pause of the frame before it (the first
// by the first frame's); zero steps are dropped.
void ScaleWalkSteps(TObj& walk) {
  TFloatList steps;
  walk.GetFloatList(fid::AnimationWalkSteps, steps);
  TSpriteList sprites;
  walk.GetSpriteList(fid::AnimationSprites, sprites);
  const bool individual = walk.GetBool(fid::AnimationUseIndividualPause);
  int32_t pause = walk.GetInt(fid::AnimationPause);
  if (individual) pause = sprites.empty() ? 0 : sprites[0].GetPause();
  TFloatList scaled;
  for (size_t k = 0; k < sprites.size(); ++k) {
    // With individual pauses of 100 and 50, steps 10 and 20 become 1 and 2, as both use the 100 of
    // the first frame. Dropped zeros close up, so the result can be shorter than the sprite list,
    // and steps beyond the last sprite are lost.
    if (k < steps.size() && steps[k] != 0.0f) scaled.push_back(steps[k] / 1000.0f * static_cast<float>(pause));
    // Updated after use, so the next step sees the pause of this frame.
    if (individual) pause = sprites[k].GetPause();
  }
  walk.SetFloatList(fid::AnimationWalkSteps, scaled, ENotifyMode::IfChanged);
}

// Sliding outfits keep their steps. That includes the outfits of data older than 168, for which
// RunSteps151To173 has already set the flag. Walks that mirror another animation are passed over
// too.
void Step185(TPellucine& db) {
  ForEachObject(db, eOutfits, [](TObj& outfit) {
    if (outfit.GetBool(fid::OutfitSlideWalkAnimation)) return;
    for (TObj* walk : GetLinks(&outfit, fid::OutfitWalkAnimations, false))
      if (!LinkedObject(walk, fid::AnimationMirror)) ScaleWalkSteps(*walk);
  });
}

void Step187(TPellucine& db) {
  ForEachObject(db, eConditions, [](TObj& c) {
    if (c.GetBool(fid::ConditionIsVariable)) return;
    // The two lists run in parallel: entry k of the negations belongs to entry k of the
    // conditions. A missing link adds to neither, which keeps them aligned when only the second
    // condition is set.
    TObjList conditions;
    TBoolList negations;
    for (auto [link, negate] : {std::pair{fid::ConditionCondition1, fid::ConditionCondition1Negate},
                                std::pair{fid::ConditionCondition2, fid::ConditionCondition2Negate}}) {
      TObj* other = LinkedObject(&c, link);
      if (!other) continue;
      conditions.Add(other);
      negations.Push(c.GetBool(negate));
    }
    SetLinks(&c, fid::ConditionConditions, conditions, ENotifyMode::Always);
    c.SetBoolList(fid::ConditionConditionsNegate, negations, ENotifyMode::IfChanged);
  });
  ForEachObject(db, eActionParts, [](TObj& p) {
    if (Command(p) == acmd::SetMusic) p.SetInt(fid::ActionPartAltInt2, 3000, kQuiet);
  });
}

}  // namespace

// Computes 20 times log10 of the fraction, rounded: 100 gives 0, 50 gives -6, 10 gives -20 and 200
// gives 6. The floor of 0.00001 keeps zero and negative input away from log10, so these give -100,
// the lowest result.
int32_t PercentToDecibels(int32_t percent) {
  const float fraction = static_cast<float>(percent) / 100.0f;
  const double level = 20.0 * std::log10(static_cast<double>(std::max(fraction, 0.00001f)));
  return static_cast<int32_t>(std::round(static_cast<float>(level)));
}

namespace {

// Must run only once on the same data, because the result overwrites the percentage in the same
// field; a second run would read -6 as a percentage and store -100. The version guard in
// RunSteps180To199 prevents that.
void Step191(TPellucine& db) {
  ForEachObject(db, eScenes, [](TObj& s) {
    s.SetInt(fid::SceneMusicVolume, PercentToDecibels(s.GetInt(fid::SceneMusicVolume)), ENotifyMode::IfChanged);
  });
  ForEachObject(db, eAnimationFrames, [](TObj& f) {
    f.SetInt(fid::AnimationFrameSoundVolume, PercentToDecibels(f.GetInt(fid::AnimationFrameSoundVolume)), ENotifyMode::IfChanged);
  });
  ForEachObject(db, eActionParts, [](TObj& p) {
    // Other commands use the same int field for other values, such as the mouse setting in a
    // SetCommand part, so only these five are converted.
    switch (Command(p)) {
      case acmd::PlaySound:
      case acmd::SetMusic:
      case acmd::PlayLoopedSound:
      case acmd::ChangeSoundSettings:
      case acmd::FadeSound:
        p.SetInt(fid::ActionPartInt, PercentToDecibels(p.GetInt(fid::ActionPartInt)), ENotifyMode::IfChanged);
        break;
      default: break;
    }
  });
}

void Step194(TPellucine& db) {
  TAudioBusUpgrader* upgrader = GetServices().audioBusUpgrader;
  const TObjList buses = AllObjects(db, eAudioBusses);
  // Checked before the upgrader so that a project without buses does not cause the warning.
  if (buses.IsEmpty()) return;
  if (!upgrader) {
    PEL_LOG_WARNING(u"Audio bus settings of %d buses are kept as stored: no bus graph is available",
                    static_cast<int32_t>(buses.Size()));
    return;
  }
  for (TObj* bus : buses) {
    if (!IsLive(bus)) continue;
    std::string text;
    std::vector<TLink> links;
    if (!upgrader->RebuildSettings(*bus, text, links)) continue;
    bus->SetString(fid::AudioBusSettings, FromUtf8(text), ENotifyMode::IfChanged);
    TObjList objects;
    for (const TLink& link : links) objects.Add(db.GetObject(link));
    SetLinks(bus, fid::AudioBusLinkedObjects, objects, ENotifyMode::IfChanged);
  }
}

// Gives each object that has a particle system a component linked to it. The object's own particle
// link is only read here, and type 2 keeps the new component out of Step199, which handles type 9.
void Step198(TPellucine& db) {
  ForEachObject(db, eObjects, [&](TObj& o) {
    TObj* particles = LinkedObject(&o, fid::ObjectParticleSystem);
    if (!particles) return;
    TObj* component = CreateObject(db, eComponents, &o, fid::ObjectComponents);
    if (!component) return;
    component->SetInt(fid::ComponentType, 2, ENotifyMode::IfChanged);
    component->SetString(fid::ComponentData, std::u16string(u"{'pt':0}"), ENotifyMode::IfChanged);
    TObjList links;
    links.Add(particles);
    SetLinks(component, fid::ComponentLinks, links, ENotifyMode::IfChanged);
  });
}

}  // namespace

// Prefixes the path in member m, so {'m':'a/b'} becomes {'m':'pelpath:a/b'}. The stored text uses
// single quotes, which JSON does not allow, so quotes are swapped before parsing and back after
// writing. On false the argument is untouched, since it is assigned only at the end.
bool AddPackagePrefix(std::u16string& componentData) {
  std::string json = ToUtf8(componentData);
  for (char& c : json)
    if (c == '\'') c = '"';
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  if (document.HasParseError() || !document.IsObject()) return false;
  auto member = document.FindMember("m");
  if (member == document.MemberEnd() || !member->value.IsString()) return false;
  const std::string path(member->value.GetString(), member->value.GetStringLength());
  // Searching at position 0 tests just the start of the path, so a second run adds no second
  // prefix.
  if (path.rfind("pelpath:", 0) != 0) {
    const std::string prefixed = "pelpath:" + path;
    // Passing the allocator makes the document copy the characters, which it needs because
    // prefixed ends with this block while the document is written later.
    member->value.SetString(prefixed.c_str(), static_cast<rapidjson::SizeType>(prefixed.size()),
                            document.GetAllocator());
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  if (!document.Accept(writer)) return false;
  std::string out(buffer.GetString(), buffer.GetSize());
  for (char& c : out)
    if (c == '"') c = '\'';
  componentData = FromUtf8(out);
  return true;
}

namespace {

void Step199(TPellucine& db) {
  ForEachObject(db, eComponents, [](TObj& c) {
    if (c.GetInt(fid::ComponentType) != 9) return;
    std::u16string data = c.GetString(fid::ComponentData);
    if (AddPackagePrefix(data)) c.SetString(fid::ComponentData, data, ENotifyMode::IfChanged);
  });
}

}  // namespace

void RunSteps180To199(TPellucine& db, int32_t version) {
  TObj* game = Game(db);
  if (version < 180) Step180(db);
  if (version < 183) game->SetBool(fid::GameSmoothScrolling, true, ENotifyMode::IfChanged);
  if (version < 185) Step185(db);
  if (version < 187) Step187(db);
  if (version < 190)
    ForEachObject(db, eOutfits, [](TObj& o) { o.SetInt(fid::OutfitModelTurnSpeed, 100, ENotifyMode::IfChanged); });
  if (version < 191) Step191(db);
  if (version < 194) Step194(db);
  if (version < 196) game->SetInt(fid::GameLeftClickBehaviour, 1, ENotifyMode::IfChanged);
  if (version < 198) Step198(db);
  if (version < 199) Step199(db);
}

// Runs for every version and creates just the buses whose names are missing, so a repeated call
// finds them present. Coming after Step194, it keeps these new buses away from the settings
// upgrader.
void EnsureVolumeBuses(TPellucine& db) {
  static const char16_t* const kVolumeBuses[] = {u"eMusicVolume", u"eSoundVolume", u"eSpeechVolume"};
  bool present[3] = {};
  ForEachObject(db, eAudioBusses, [&](TObj& bus) {
    for (int i = 0; i < 3; ++i)
      if (bus.GetName().EqualsWideCStr(kVolumeBuses[i])) present[i] = true;
  });
  TObj* game = Game(db);
  for (int i = 0; i < 3; ++i) {
    if (present[i]) continue;
    TObj* bus = CreateObject(db, eAudioBusses, game, fid::GameAudioMixLinks);
    if (!bus) continue;
    bus->SetInt(fid::AudioBusType, 1, ENotifyMode::IfChanged);
    bus->SetName(std::u16string(kVolumeBuses[i]));
  }
}

}  // namespace pel_upgrade
