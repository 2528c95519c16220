// The run of an outside engine's job under the progress window: the engine edits and the format
// conversion start their job, wait for it (with the window while it runs), report its end and close it
// in the same way; a small table of calls says which engine it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "services/ResultCodes.h"

class TMainForm;

struct TJobRunCalls {
    int32_t Kind;                             // the task kind the progress poll knows the job by
    uint32_t (*IsOver)(uint32_t job);         // 1 once the job has ended
    uint32_t (*Reason)(uint32_t job);         // why it ended (0: done)
    void (*Close)(uint32_t* job);
    TStringId (*ErrorId)(uint32_t code);      // the message of a start code or an end reason
    void (*Show)(TStringId id);               // shows a failure's message
};

// Starts the job (start returns the engine's code and fills the job handle), runs it to its end and
// closes it; None when it succeeded, else the id of the failure, which has been shown.
TStringId RunJobWithProgress(TMainForm& form, const TJobRunCalls& calls, const std::string& caption,
                             const std::function<uint32_t(uint32_t* job)>& start);
