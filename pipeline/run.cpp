#include "run.h"

#include <utility>

namespace kestrova {

Run::Run(RunParts parts)
    : m_sr(std::move(parts.sr)),
      m_ldd(std::move(parts.ldd)),
      m_writer(std::move(parts.writer)),
      m_counter(std::move(parts.counter)),
      m_chart(parts.chart),
      m_controller(Components()),
      m_pipeline(Components(), m_controller) {
    m_data.Settings = std::move(parts.settings);
    m_controller.SetPipeline(&m_pipeline);
}

Run::~Run() {
    // The controller outlives the pass it points at by a moment: detach it first.
    m_controller.SetPipeline(nullptr);
}

RunComponents Run::Components() {
    return RunComponents{m_data, m_statistics, m_model,   *m_sr,
                         *m_ldd, m_chart,      *m_writer, *m_counter};
}

}  // namespace kestrova
