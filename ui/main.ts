// Placeholder start-up until the application shell lands.
document.getElementById('app')!.textContent = 'Tavrin开发者工具'
