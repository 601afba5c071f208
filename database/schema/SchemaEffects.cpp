// Field descriptors of particles, particle containers, shaders, audio buses,
// events, plugins, block containers, blocks and components, one row per
// descriptor in the order the table's definition adds them.
// Columns: id, name, kind, link table (-2 open), data first/end, savegame
// first/end (-1 unbounded), storage class, default source, default value,
// new-object note.
#include "database/internal/SchemaFieldSpecs.h"

// Particles
const TFieldSpec kParticlesFieldSpecs[56] = {
    {392, "ParticleTexture", eSpecPath, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {393, "ParticleMaterialMode", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {394, "ParticleTilesX", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {395, "ParticleTilesY", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {396, "ParticleType", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {397, "ParticleXPos", eSpecFloat, -2, 41, 152, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {398, "ParticleYPos", eSpecFloat, -2, 41, 152, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {399, "ParticleEmitterType", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {400, "ParticleEmitterWidth", eSpecFloat, -2, 41, 157, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {401, "ParticleEmitterHeight", eSpecFloat, -2, 41, 157, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {402, "ParticleEmitterDepth", eSpecFloat, -2, 41, 157, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {403, "ParticleMaxParticles", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {404, "ParticlePerTime", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {405, "ParticlePhiX", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {406, "ParticlePhiY", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {407, "ParticleMinSize", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {408, "ParticleMaxSize", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {409, "ParticleMinVelocity", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {410, "ParticleMaxVelocity", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {411, "ParticleMinLife", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {412, "ParticleMaxLife", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {413, "ParticleMinColor", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {414, "ParticleMaxColor", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {415, "ParticleRotationX", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {416, "ParticleRotationZ", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {417, "ParticleActiveStages", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {418, "ParticleBlendColor0", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {419, "ParticleBlendColor1", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {420, "ParticleBlendColor2", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {421, "ParticleBlendColor3", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {422, "ParticleBlendColorCurve0", eSpecFloatList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {423, "ParticleBlendColorCurve1", eSpecFloatList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {424, "ParticleBlendColorCurve2", eSpecFloatList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {425, "ParticleBlendColorCurve3", eSpecFloatList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {426, "ParticleColorControlPoints0", eSpecIntList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {427, "ParticleColorControlPoints1", eSpecIntList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {428, "ParticleColorControlPoints2", eSpecIntList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {429, "ParticleColorControlPoints3", eSpecIntList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {430, "ParticleForceType", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {431, "ParticleForceStrength", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {432, "ParticleForceRotationX", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {433, "ParticleForceRotationZ", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {434, "ParticleForceXPos", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {435, "ParticleForceYPos", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {436, "ParticleForceZPos", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {437, "ParticleForceBlend", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {438, "ParticleBlendSizeCurve", eSpecFloatList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {439, "ParticleSizeControlPoints", eSpecIntList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {443, "ParticleBlendMaxTile", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {444, "ParticleBlendTilesCurve", eSpecFloatList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {445, "ParticleBlendTilesControlPoints", eSpecIntList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {741, "ParticlePosX", eSpecInt, -2, 152, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {742, "ParticlePosY", eSpecInt, -2, 152, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {746, "ParticleEmitterSizeX", eSpecInt, -2, 157, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {747, "ParticleEmitterSizeY", eSpecInt, -2, 157, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {748, "ParticleEmitterSizeZ", eSpecInt, -2, 157, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// ParticleContainers
const TFieldSpec kParticleContainersFieldSpecs[6] = {
    {451, "ParticleContainerParticles", eSpecLinkList, 22, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {446, "ParticleContainerCameraZPosition", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNewObject, "-3.0", "-3.0"},
    {447, "ParticleContainerCameraZoom", eSpecFloat, -2, 41, -1, -1, -1, 0, eSpecNewObject, "0.6666667", "0.6666667 (2/3)"},
    {442, "ParticleContainerLeadTime", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {806, "ParticleContainerSettings", eSpecString, -2, 180, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {824, "ParticleContainerPreviewScene", eSpecLink, -2, 181, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Shaders
const TFieldSpec kShadersFieldSpecs[3] = {
    {821, "ShaderFS", eSpecString, -2, 181, -1, -1, -1, 0, eSpecNewObject, nullptr, "default fragment shader text"},
    {822, "ShaderVS", eSpecString, -2, 181, -1, -1, -1, 0, eSpecNewObject, nullptr, "default vertex shader text"},
    {823, "ShaderCompiled", eSpecString, -2, 181, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// AudioBusses
const TFieldSpec kAudioBussesFieldSpecs[7] = {
    {830, "AudioBusLinks", eSpecLinkList, 37, 184, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {829, "AudioBusType", eSpecInt, -2, 184, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {831, "AudioBusSettings", eSpecString, -2, 184, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {836, "AudioBusValues", eSpecLinkList, 20, 184, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {837, "AudioBusEvents", eSpecLinkList, 38, 184, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {850, "AudioBusOutputBus", eSpecLink, 37, 187, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {881, "AudioBusLinkedObjects", eSpecLinkList, -2, 194, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Events
const TFieldSpec kEventsFieldSpecs[3] = {
    {864, "EventAction", eSpecLink, -2, 189, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {865, "EventStartBus", eSpecLink, -2, 189, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {866, "EventStopBus", eSpecLink, -2, 189, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Plugins
const TFieldSpec kPluginsFieldSpecs[3] = {
    {860, "PluginActive", eSpecBool, -2, 189, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {861, "PluginDirectory", eSpecString, -2, 189, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {862, "PluginData", eSpecString, -2, 189, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// BlockContainers
const TFieldSpec kBlockContainersFieldSpecs[3] = {
    {870, "BlockContainerBlocks", eSpecLinkList, 41, 192, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {903, "BlockContainerCode", eSpecString, -2, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {904, "BlockContainerSource", eSpecString, -2, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Blocks
const TFieldSpec kBlocksFieldSpecs[6] = {
    {875, "BlockTypeName", eSpecString, -2, 192, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {874, "BlockConfig", eSpecString, -2, 192, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {873, "BlockLinks", eSpecLinkList, -2, 192, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {876, "BlockPosition", eSpecPoint, -2, 192, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {878, "BlockActive", eSpecBool, -2, 192, -1, -1, -1, 0, eSpecNewObject, "true", "true"},
    {889, "BlockType", eSpecInt, -2, 195, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
};

// Components
const TFieldSpec kComponentsFieldSpecs[3] = {
    {899, "ComponentType", eSpecInt, -2, 197, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {900, "ComponentData", eSpecString, -2, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {901, "ComponentLinks", eSpecLinkList, -2, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};
