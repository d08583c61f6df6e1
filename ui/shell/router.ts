import { createRouter, createWebHistory, type RouteRecordRaw, type RouterHistory } from 'vue-router'

// Each page loads when first entered, or before, while the tool is idle after start
// (`ahead`, see KeptPages): the tool pages are made then, hidden.
export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'Home', component: () => import('@ui/devices/Home.vue'), meta: { title: '设备连接' } },
  { path: '/image', name: 'ImageTool', component: () => import('@ui/image/ImageTool.vue'), meta: { title: '图色工具', ahead: true } },
  { path: '/node', name: 'NodeTool', component: () => import('@ui/node/NodeTool.vue'), meta: { title: '节点工具', ahead: true } },
  { path: '/project', name: 'ProjectTool', component: () => import('@ui/projects/ProjectTool.vue'), meta: { title: '项目管理', ahead: true } },
]

/** Plain paths, no fragment; a path that matches no route leaves the page area empty. */
export function createAppRouter(history: RouterHistory = createWebHistory()) {
  return createRouter({ history, routes })
}
