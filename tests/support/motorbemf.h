#pragma once

// What a driver chip measures of a stepper motor that the board's pulse generator turns, for the
// chip models: no chip simulation, only readings that behave as a user expects of a turning motor.
//
// The back-EMF rises with the step frequency towards the top of the 5-bit reading (31), coil Y
// reads a little lower than coil X, the quarter gain reads half of the half gain, and successive
// readings of one coil scatter by up to two counts, so that a sweep plots six distinct curves
// (each coil's largest, smallest and mean reading) rising with the frequency.
namespace MotorBemf {

// The reading at frequencyHz (0 or less: a motor that stands, 0) on coil 0 (X) or 1 (Y); sample
// counts the readings of that coil, and picks the scatter.
int reading(int frequencyHz, int coil, int sample, bool quarterGain);

// The speed register: the chip times the full steps, so a faster motor reads lower (64 at
// 2000 Hz), and one at or below 500 Hz, or standing, reads 255.
int speed(int frequencyHz);

} // namespace MotorBemf
