// The installed family that stands in for a face name of the Windows desktop (UTF-8), by table
// only: Chinese faces by their kind, Arial/Times/Courier and their like by the Liberation fonts.
// Kept apart from GdiFont so that code drawing text through a library it opens late can map faces
// without linking Pango or fontconfig.
#pragma once

#include <string>

// The family for a known face (a leading '@' of a vertical variant ignored), or null.
const char* KnownFamilyOfFace(const std::string& face);
