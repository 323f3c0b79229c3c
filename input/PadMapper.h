#pragma once

#include "pad/UserText.h"

#include <QString>
#include <QStringList>

#include <vector>

// A guided mapping of a pad SDL does not know: it asks for one input at a time
// ("press the button for △", "the left stick up", ...), takes the joystick's first
// clear move as the answer, and makes of the answers an SDL mapping string. Any step
// can be skipped; an input already given to an earlier step is not taken again.
class PadMapper
{
public:
    PadMapper(const QString &guid, const QString &name);

    bool done() const { return m_step >= int(steps().size()); }
    // What to do now, in words; empty when done.
    UserText prompt() const;
    int step() const { return m_step; }
    static int stepCount() { return int(steps().size()); }
    void skip();

    // Where an axis rests before anything moves (a trigger rests at one end).
    void rest(int index, int value);
    // The joystick's raw inputs. True when the move answered the step.
    bool button(int index, bool down);
    bool axis(int index, int value);
    bool hat(int index, int value);

    // "GUID,NAME,a:b0,...,platform:Linux," for what was answered.
    QString mapping() const;

private:
    struct Step
    {
        const char *target; // SDL's name: "y", "dpup", "lefty", ...
        const char *words;
        int sign; // for a stick: the way asked for (-1 up or left, 1 down or right); 0 else
    };
    static const std::vector<Step> &steps();
    bool answer(const QString &source);

    QString m_guid;
    QString m_name;
    int m_step = 0;
    QStringList m_answers; // "target:source"
    QStringList m_taken; // sources given to earlier steps
    int m_restingAxes[64] = {}; // each axis's first reading, as a trigger rests at one end
    bool m_seen[64] = {};
};
