// SPDX-License-Identifier: GPL-2.0-or-later
// korvana-wmf-render: draws one Windows metafile for TMetafile, in a process of its own (RendererMain).
#include "tools/metafile-render/Render.h"

int main() { return RendererMain(WindowsRenderer); }
