// The small interface through which long engine loops report progress, let
// the user interface process pending events and sound the system beep. The
// window that starts a long operation passes its implementation in; the
// engine never sees a widget. A null pointer means nobody listens.
#pragma once

class TProgressBar {
public:
    virtual ~TProgressBar() = default;
    virtual void SetMax(double max) { (void)max; }
    virtual void SetValue(double value) { (void)value; }
    virtual double Value() const { return 0; }
    virtual void ProcessEvents() {}
    virtual void Beep() {}
};

inline void Progress_SetMax(TProgressBar* p, double max)
{
    if (p)
        p->SetMax(max);
}
inline void Progress_SetValue(TProgressBar* p, double value)
{
    if (p)
        p->SetValue(value);
}
inline void Progress_ProcessEvents(TProgressBar* p)
{
    if (p)
        p->ProcessEvents();
}
inline void Progress_Beep(TProgressBar* p)
{
    if (p)
        p->Beep();
}
