// The mixer panel's arithmetic between the mixer's volumes (0..bound) and the sliders' positions.
#pragma once

#include <cstdint>

// The volume bound: the mixer's maximum, or 65535 when the query failed or gave 0 (a zero bound
// would divide by zero below).
uint32_t MixerVolumeBound(uint32_t code, uint32_t maximum);
// round(volume x sliderMax / bound): the volume's place on a 0..sliderMax scale.
int MixerSliderFromVolume(uint32_t volume, int sliderMax, uint32_t bound);
// The pair (left, right) for a volume slider at position (inverted: Max is silence) and a balance
// slider at balance on the same Min..Max scale; the louder channel takes the slider's volume.
void MixerVolumePair(int position, int balance, int minimum, int maximum, uint32_t bound, uint32_t pair[2]);
// The one-channel volume for a volume slider at position.
uint32_t MixerVolumeOne(int position, int minimum, int maximum, uint32_t bound);
