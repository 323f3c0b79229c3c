#pragma once

#include "pad/PadHold.h"

// What every input source drives: a robot's hold, in the robot's model. Binding a
// source to another robot is handing it another RobotInput.
class RobotInput
{
public:
    virtual ~RobotInput() = default;

    virtual PadHold &hold() = 0;
    virtual RobotModel model() const = 0;

    // Refused (false) while nothing can be sent.
    bool down(int button, PadSource source) { return hold().down(button, source, model()); }
    void up(int button, PadSource source) { hold().up(button, source); }
    void neutral(PadSource source = {}) { hold().neutral(model(), source); }
};
