// The project the storage benchmarks load: 1,000 scenes owning 99 objects
// each, plus the scenes, as the XML text of a project document. Each object
// has a position, a three-point polygon and a value link; with
// withConditionLinks it also carries an empty condition link.
#pragma once

#include <string>

namespace bench {

// GenerateBenchProject() appends the document to one string in file order: the game with its scene
// links, the scenes with their object links, then the objects. Scene and object ids run from 1
// without gaps, and the links are computed from the same two constants, so each of those links
// meets an element written further down. Nothing is random, so the same flag gives the same text
// on every run.
inline constexpr int kScenes = 1000;
inline constexpr int kObjectsPerScene = 99;

inline std::string GenerateBenchProject(bool withConditionLinks) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  text += "<PellucineAdventure projectType=\"0\" revision=\"1\" version=\"199\">\r\n";
  text += "\t<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"1\" GameGameName=\"Bench\">\r\n\t\t<GameSceneLinks>\r\n";
  for (int s = 1; s <= kScenes; ++s)
    text += "\t\t\t<Link parentLink=\"T\" id=\"" + std::to_string(s) + "\" tableId=\"4\" LinkAny=\"F\"/>\r\n";
  text += "\t\t</GameSceneLinks>\r\n\t</Game>\r\n";
  // newId is one past the highest id in use, here 1001; the Objects table below follows the same
  // rule with 99001.
  text += "\t<Scenes newId=\"" + std::to_string(kScenes + 1) + "\" versionedId=\"-1\" tableId=\"4\">\r\n";
  for (int s = 1; s <= kScenes; ++s) {
    text += "\t\t<Scene name=\"Scene " + std::to_string(s) + "\" id=\"" + std::to_string(s) + "\" order=\"" +
            std::to_string(s) + "\" lastModified=\"1\" SceneIsMenu=\"F\" SceneBackgroundMusic=\"music\\scene.ogg\">\r\n";
    text += "\t\t\t<SceneObjects>\r\n";
    // Gives each scene its own block of ids with no overlap: scene 1 links 1 to 99, scene 2 starts
    // at 100, and scene 1000 ends at 99000, the last object written.
    for (int o = 0; o < kObjectsPerScene; ++o)
      text += "\t\t\t\t<Link parentLink=\"T\" id=\"" + std::to_string((s - 1) * kObjectsPerScene + o + 1) +
              "\" tableId=\"6\" LinkAny=\"F\"/>\r\n";
    text += "\t\t\t</SceneObjects>\r\n\t\t</Scene>\r\n";
  }
  text += "\t</Scenes>\r\n";
  const int objects = kScenes * kObjectsPerScene;
  text += "\t<Objects newId=\"" + std::to_string(objects + 1) + "\" versionedId=\"-1\" tableId=\"6\">\r\n";
  for (int i = 1; i <= objects; ++i) {
    const std::string id = std::to_string(i);
    text += "\t\t<Object name=\"Object " + id + "\" id=\"" + id + "\" order=\"" + id +
            "\" lastModified=\"1\" ObjectDirection=\"2\" ObjectIsItem=\"F\" ObjectScrollFactorX=\"100\" "
            "ObjectScale=\"1.000000\">\r\n";
    // The remainders keep x within 0 to 1279 and y within 0 to 719; object 1280, for example,
    // lands at x 0, y 560.
    text += "\t\t\t<ObjectPosition x=\"" + std::to_string(i % 1280) + "\" y=\"" + std::to_string(i % 720) + "\"/>\r\n";
    text += "\t\t\t<ObjectPolygon>\r\n\t\t\t\t<point x=\"0\" y=\"0\"/>\r\n\t\t\t\t<point x=\"10\" y=\"0\"/>\r\n"
            "\t\t\t\t<point x=\"10\" y=\"10\"/>\r\n\t\t\t</ObjectPolygon>\r\n";
    // The flag adds one such element to each object and changes nothing else, so both variants
    // hold the same scenes, objects and ids.
    if (withConditionLinks)
      text += "\t\t\t<ObjectCondition parentLink=\"F\" id=\"-1\" tableId=\"-1\" LinkAny=\"F\"/>\r\n";
    // Cycles through the ids 1 to 50: object 49 links 50, and object 50 starts again at 1.
    text += "\t\t\t<ObjectValue parentLink=\"F\" id=\"" + std::to_string(i % 50 + 1) +
            "\" tableId=\"20\" LinkAny=\"F\"/>\r\n";
    text += "\t\t</Object>\r\n";
  }
  text += "\t</Objects>\r\n</PellucineAdventure>\r\n";
  return text;
}

}  // namespace bench
