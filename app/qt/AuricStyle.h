#pragma once
class QApplication;

namespace baselift {

// Applies the visual style "Auric" (a style sheet carried in the program's
// resources) to the whole application. Returns false when the resource is
// missing, in which case the platform's own look stays.
bool ApplyAuricStyle(QApplication& app);

}  // namespace baselift
