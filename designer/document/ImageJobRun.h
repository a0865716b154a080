// What the job machinery hands to the operation of a job id, and the table of operations.
#pragma once

#include "ImageJob.h"

#include <cstddef>
#include <functional>
#include <string>

class CDocView;
class CPictureDoc;
class PxImage;

// One running job as its operation sees it.
struct JobRun {
    ImageJob* job;
    CPictureDoc* doc;
    CJobHost* host;
    CDocView* view;
    PxImage* target;
    // Set by an operation that chains a preview: the run repeats with the job's new id.
    bool repeat = false;
    // Set by an operation that could not change the target: why (the library's text). The
    // worker then takes back the job's undo step and the document stays as it was.
    std::string failure{};

    ImageJobParams* Params() const { return job->pParams; }
    // Points the job at another layer (its progress is what the host shows).
    void SetTarget(PxImage* image);
    // Runs read (a file read into image) with the job pointed at image, so that a close stops
    // the read too; false when read failed or was stopped.
    bool Reading(PxImage& image, const std::function<bool()>& read);
    // Whether the document is closing: the job ends without using what it read.
    bool Closing() const;
};

using JobOperation = void (*)(JobRun& run);

struct ImageJobEntry {
    int id;
    bool undo;            // an undo step before a run without a preview phase
    bool needsParams;     // without its parameters the job ends as a finished one
    JobOperation run;
};

// The job table; ids not in it do nothing.
const ImageJobEntry* FindImageJob(int id);

// Operations of the table too large for one line (ImageJobOps.cpp).
namespace jobops {
void LoadPicture(JobRun& run);
void LoadFrameLayer(JobRun& run);
void LoadFrameAndFit(JobRun& run);
void CopyLayer(JobRun& run);
void PlacePicture(JobRun& run);
// Placing as a step of its own: the insertion commands' job.
void PlacePictureStep(JobRun& run);
void LayerMask(JobRun& run);
void FrameTemplate(JobRun& run);
void GifAnimation(JobRun& run);
void Resample(JobRun& run);
void RotateLeft(JobRun& run);
void RotateRight(JobRun& run);
void MergeEffect(JobRun& run);
void GreyThenTint(JobRun& run);
void Tint(JobRun& run);
void Rotate(JobRun& run);
void SoftLight(JobRun& run);
void SoftFocus(JobRun& run);
void ColourReveal(JobRun& run);
void SoftSkin(JobRun& run);
void AutoSaturation(JobRun& run);
void CreateShadow(JobRun& run);
}  // namespace jobops

// Reads a picture or a layered document (id 20) into image; false when it cannot.
bool LoadJobPicture(PxImage& image, const std::string& path, int id);
bool JobFileExists(const std::string& path);
