/*
 * Converts TraceFolderSddl into a security descriptor held in descriptor_; when conversion fails,
 * attributes_ stays unset and get() returns null.
 */
#include "TraceFolderSecurity.h"

#include <sddl.h>

TraceFolderSecurity::TraceFolderSecurity()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(TraceFolderSddl, SDDL_REVISION_1, &descriptor, nullptr))
        return;
    descriptor_.reset(descriptor);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor;
    attributes_.bInheritHandle = FALSE;
}
