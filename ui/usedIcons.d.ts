// Served by tools/vite/usedIcons.ts: the icons that the views name, by name.
declare module 'virtual:used-icons' {
  import type { Component } from 'vue'
  const icons: Readonly<Record<string, Component>>
  export default icons
}
