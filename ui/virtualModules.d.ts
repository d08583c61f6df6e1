// Modules that the build makes (tools/vite).

// The icons that the views name, by name (usedIcons.ts).
declare module 'virtual:used-icons' {
  import type { Component } from 'vue'
  const icons: Readonly<Record<string, Component>>
  export default icons
}

// The style sheet of the Element Plus components that the views use (elementPlusStyles.ts).
declare module 'virtual:element-plus-styles' {}
