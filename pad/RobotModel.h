#pragma once

// The two robot models, each with a frame of its own.
enum class RobotModel { Xero, Zak };
