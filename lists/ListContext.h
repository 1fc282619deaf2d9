#pragma once

class MealPlan;
class Scheduler;
class Settings;
class Texts;

// What a list tab (shopping, at home) works with, handed over by the service graph: the store,
// the clock and queues, the user defaults and the visible texts.
struct ListContext {
    MealPlan& store;
    Scheduler& scheduler;
    Settings& settings;
    const Texts& texts;
};
