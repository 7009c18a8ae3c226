#pragma once

// The program's entry: creates the eleven windows and runs the message loop.
int trezvanik();
