import type { FitRule } from './boxes'

// How the device page's dialogs fit the window, for the checks in Chromium and in the real window.

/** The overlay of the dialog titled `title` (the library names it by the title). */
const overlayOf = (title: string) => `.el-overlay-dialog[aria-label="${title}"]`
/** The dialog box titled `title`. */
export const dialogOf = (title: string) => `${overlayOf(title)} .el-dialog`

/** The dialog, its title and its footer's buttons inside the window; its overlay with nothing to scroll to. */
export const dialogFit = (title: string): FitRule[] => [
  { kind: 'whole', name: `dialog ${title}`, selector: dialogOf(title) },
  { kind: 'whole', name: `dialog ${title} title`, selector: `${dialogOf(title)} .el-dialog__title` },
  { kind: 'whole', name: `dialog ${title} footer button`, selector: `${dialogOf(title)} .el-dialog__footer .el-button` },
  { kind: 'noScroll', name: `dialog ${title} overlay`, selector: overlayOf(title) },
]
