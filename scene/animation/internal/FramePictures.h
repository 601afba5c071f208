// The frame pictures of the animations, shared: every animation whose sprite
// list names the same frame (the same sprite description, with the same wish
// for a hit mask) shows the same TPictureIO instead of a copy of its own. The
// first animation that needs a frame makes its picture; the last one that
// lets it go deletes it.
//
// Each picture counts its users and, among them, its holders: the users that
// have not given its texture up. An animation holds each of its frames from
// the start and again whenever it shows or loads one; when it lets a frame's
// texture go (the last pass, ReleaseAllFrames) it stops holding it, and the
// picture drops its texture only when the last holder lets go, as separate
// pictures sharing one cached texture entry would have it.
//
// Main thread only. The preloader threads reach a picture only through the
// preload queue; a picture whose last user goes while a thread decodes it
// goes to the queue's orphans (the caller hands it over).
#pragma once

#include <cstdint>

class TPictureIO;
class TSprite;

// The picture of a frame, one user and one holder more.
TPictureIO* TakeFramePicture(const TSprite& sprite, bool hitMask);
// The user holds the picture again (nothing when it still held it: the
// caller keeps that state).
void HoldFramePicture(TPictureIO* picture);
// The user lets the texture go; the last holder releases it.
void LetGoFramePicture(TPictureIO* picture);
// One user less (`held`: it still held the picture). True when that was the
// last: the picture has left the table and the caller deletes it (or hands
// it to the preload queue's orphans).
[[nodiscard]] bool DropFramePicture(TPictureIO* picture, bool held);
// Pictures in the table (tests).
int32_t GetFramePictureCount();
