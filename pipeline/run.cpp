/*
 * Assembles the parts of a simulated run and wires a Run together. The parts move into the members
 * first, Components() then passes them to the controller and the pipeline, and SetPipeline closes
 * the loop between those two.
 */
#include "run.h"

#include "driver_catalog.h"
#include "kestrova_ldd.h"
#include "kestrova_sr.h"

#include <utility>

namespace kestrova {

RunParts SimulatedDriverParts(AppSettings settings,
                              const std::shared_ptr<const DriverCatalog>& catalog, Control& chart) {
    return RunParts{std::move(settings),
                    std::make_unique<KestrovaSR>(catalog),
                    std::make_unique<KestrovaLDD>(catalog),
                    std::make_unique<StreamWriter>(),
                    std::make_unique<PerfCounter>(),
                    chart};
}

// Components() dereferences the four pointers, so the class must declare them before m_controller
// and m_pipeline: members are initialised in declaration order, whatever this list says.
Run::Run(RunParts parts)
    : m_sr(std::move(parts.sr)),
      m_ldd(std::move(parts.ldd)),
      m_writer(std::move(parts.writer)),
      m_counter(std::move(parts.counter)),
      m_chart(parts.chart),
      m_controller(Components()),
      m_pipeline(Components(), m_controller) {
    // The settings arrive only now, so the constructors above must not rely on them.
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
