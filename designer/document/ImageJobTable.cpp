// The job table: the operation of every job id, one line each.
#include "ImageJobRun.h"

#include "PxImage.h"

namespace {

// The four names below fill the undo and needsParams columns, so a row reads as words where two
// bare booleans would be easy to swap.
constexpr bool kUndo = true;
constexpr bool kNoUndo = false;
constexpr bool kParams = true;   // runs only when the job came with its parameters
constexpr bool kAny = false;

// clang-format off
const int32_t kEmboss[9] = {0, 0, -1, 0, 0, 0, 1, 0, 0};
// The kernel is a square stored row by row, and the size passed to Filter must match it: 3 goes
// with 9 weights, 5 with 25. These weights add up to 9, the third argument job 32813 passes with
// them.
const int32_t kBlur[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
// The weights add up to 8 + 8 = 16, the third argument of job 32814; a change to one needs the
// other changed too.
const int32_t kSoften[9] = {1, 1, 1, 1, 8, 1, 1, 1, 1};
// The centre outweighs its eight neighbours by 15 - 8 = 7, which job 32815 passes as its third
// argument.
const int32_t kSharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
// The weights cancel out to 8 - 8 = 0, so there is no sum to pass here: job 32816 gives -1 and 255
// as its last two arguments.
const int32_t kEdges[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
// The weights add up to 4 + 8 + 4 = 16, passed by job 32896.
const int32_t kGauss3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
// The five rows add up to 4 + 12 + 20 + 12 + 4 = 52, passed by job 32897 together with the size 5.
const int32_t kGauss5[25] = {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0};

// Takes the field as a pointer to member, so one helper serves p1 to p5. A job without a parameter
// block reads as 0, which spares the lambdas of the table a null check.
long P(const JobRun& r, int32_t ImageJobParams::*field)
{
    return r.Params() ? r.Params()->*field : 0;
}

// Keeps the low eight bits and does not clamp: 300 becomes 44 and -1 becomes 255.
BYTE Low(const JobRun& r, int32_t ImageJobParams::*field)
{
    return BYTE(P(r, field) & 0xFF);
}

using J = ImageJobParams;

// Each lambda captures nothing, since only then does it convert to the plain function pointer
// JobOperation. Fractional arguments travel as whole thousandths: for 32863 a p1 of 1500 reaches
// Gamma as 1.5, and 32915 scales its first two values the same way. A row that reads parameters is
// marked kParams.
const ImageJobEntry kImageJobTable[] = {
    {32761, kUndo,   kParams, jobops::GreyThenTint},
    {32762, kNoUndo, kAny,    jobops::LoadPicture},
    {32763, kNoUndo, kAny,    jobops::LoadFrameAndFit},
    {32768, kUndo,   kAny,    jobops::CopyLayer},
    {32769, kNoUndo, kAny,    jobops::PlacePictureStep},
    {32770, kNoUndo, kAny,    jobops::LoadFrameLayer},
    {32774, kUndo,   kAny,    [](JobRun& r) { r.target->Mirror(false, true); }},
    {32775, kUndo,   kAny,    [](JobRun& r) { r.target->Flip(false, true); }},
    {32777, kUndo,   kAny,    [](JobRun& r) { r.target->Negative(); }},
    {32778, kUndo,   kAny,    [](JobRun& r) { r.target->GrayScale(); }},
    {32779, kUndo,   kParams, jobops::Rotate},
    {32794, kUndo,   kAny,    jobops::Resample},
    {32796, kUndo,   kParams, [](JobRun& r) { r.target->IncreaseBpp(DWORD(P(r, &J::p1))); }},
    {32798, kUndo,   kParams, [](JobRun& r) { r.target->Dither(P(r, &J::p1)); }},
    {32799, kUndo,   kParams, [](JobRun& r) { r.target->Threshold(Low(r, &J::p1)); }},
    {32808, kUndo,   kParams, jobops::Tint},
    {32809, kUndo,   kParams, [](JobRun& r) { r.target->Light(P(r, &J::p1), 0); }},
    {32811, kUndo,   kParams, [](JobRun& r) { r.target->Light(P(r, &J::p1), P(r, &J::p2)); }},
    {32812, kUndo,   kAny,    [](JobRun& r) { r.target->Filter(kEmboss, 3, 0, 127); }},
    {32813, kUndo,   kAny,    [](JobRun& r) { r.target->Filter(kBlur, 3, 9, 0); }},
    {32814, kUndo,   kAny,    [](JobRun& r) { r.target->Filter(kSoften, 3, 16, 0); }},
    {32815, kUndo,   kAny,    [](JobRun& r) { r.target->Filter(kSharpen, 3, 7, 0); }},
    {32816, kUndo,   kAny,    [](JobRun& r) { r.target->Filter(kEdges, 3, -1, 255); }},
    {32817, kUndo,   kAny,    [](JobRun& r) { r.target->Erode(2); }},
    {32818, kUndo,   kAny,    [](JobRun& r) { r.target->Dilate(2); }},
    {32819, kUndo,   kParams, jobops::SoftLight},
    {32820, kUndo,   kAny,    jobops::MergeEffect},
    {32849, kUndo,   kParams, jobops::SoftFocus},
    {32855, kUndo,   kAny,    jobops::RotateLeft},
    {32856, kUndo,   kAny,    jobops::RotateRight},
    {32858, kUndo,   kParams, [](JobRun& r) { r.target->Saturate(P(r, &J::p1), P(r, &J::p2)); }},
    {32859, kUndo,   kParams, jobops::SoftSkin},
    {32860, kUndo,   kParams, jobops::ColourReveal},
    {32863, kNoUndo, kParams, [](JobRun& r) { r.target->Gamma(float(P(r, &J::p1) * 0.001)); }},
    {32864, kUndo,   kAny,    [](JobRun& r) { r.target->Median(3); }},
    {32865, kUndo,   kAny,    [](JobRun& r) { r.target->Noise(50); }},
    {32889, kUndo,   kAny,    [](JobRun& r) { r.target->HistogramStretch(0, 0.0); }},
    {32890, kUndo,   kAny,    [](JobRun& r) { r.target->HistogramEqualize(); }},
    {32891, kUndo,   kAny,    [](JobRun& r) { r.target->HistogramNormalize(); }},
    {32892, kUndo,   kAny,    jobops::AutoSaturation},
    {32894, kUndo,   kAny,    [](JobRun& r) { r.target->HistogramLog(); }},
    {32895, kUndo,   kAny,    [](JobRun& r) { r.target->HistogramRoot(); }},
    {32896, kUndo,   kAny,    [](JobRun& r) { r.target->Filter(kGauss3, 3, 16, 0); }},
    {32897, kUndo,   kAny,    [](JobRun& r) { r.target->Filter(kGauss5, 5, 52, 0); }},
    {32898, kUndo,   kAny,    [](JobRun& r) { r.target->Contour(); }},
    {32901, kUndo,   kAny,    [](JobRun& r) { r.target->Jitter(2); }},
    {32902, kNoUndo, kParams, [](JobRun& r) { r.target->AdjustLevels(Low(r, &J::p1), Low(r, &J::p2), Low(r, &J::p3), Low(r, &J::p4)); }},
    {32904, kUndo,   kAny,    [](JobRun& r) { r.target->Distort(1, 0, 100.0f); }},
    {32905, kUndo,   kAny,    [](JobRun& r) { r.target->Distort(0, 0, 100.0f); }},
    {32906, kUndo,   kAny,    [](JobRun& r) { r.target->Distort(2, 0, 100.0f); }},
    {32907, kUndo,   kAny,    [](JobRun& r) { r.target->Distort(3, 0, 100.0f); }},
    {32909, kUndo,   kAny,    [](JobRun& r) { r.target->Distort(4, 0, 1.0f); }},
    {32911, kUndo,   kAny,    [](JobRun& r) { r.target->HistogramStretch(1, 0.0); }},
    {32912, kUndo,   kAny,    [](JobRun& r) { r.target->HistogramStretch(2, 0.0); }},
    {32914, kUndo,   kAny,    [](JobRun& r) { r.target->Edge(2); }},
    {32915, kUndo,   kParams, [](JobRun& r) { r.target->Skew(float(P(r, &J::p1) * 0.001), float(P(r, &J::p2) * 0.001), P(r, &J::p3), P(r, &J::p4), P(r, &J::p5) != 0); }},
    {33019, kUndo,   kAny,    jobops::CreateShadow},
    {33035, kUndo,   kAny,    jobops::LayerMask},
    {33041, kUndo,   kAny,    jobops::GifAnimation},
    {33085, kUndo,   kAny,    jobops::FrameTemplate},
};
// clang-format on

}  // namespace

// The entry returned lies in the static table, so the pointer stays valid and the caller must not
// free it. An unknown id gives null.
const ImageJobEntry* FindImageJob(int id)
{
    // A linear scan, so the rows need no particular order; if an id stood there twice, the first
    // row would win.
    for (const ImageJobEntry& e : kImageJobTable)
        if (e.id == id)
            return &e;
    return nullptr;
}
